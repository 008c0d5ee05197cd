#include "common/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/platform.h"

namespace {
// The standard date text of asctime, independent of the host's locale.
void AsctimeText(const struct tm& t, char* out, size_t size) {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(t.tm_wday % 7 + 7) % 7],
             kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
             1900 + t.tm_year);
}
}  // namespace

void WriteDebugLog(const char* format, ...) {
    if (!format) return;
    char message[1024];
    memset(message, 0, sizeof(message));
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);  // keeps at most 1023 characters
    va_end(args);

    time_t now = time(nullptr);
    struct tm local;
    if (!zkplat::LocalTime(now, &local)) return;

    zkplat::MakeDirectory("debug");  // normally fails because it exists
    char fileName[256];
    snprintf(fileName, sizeof(fileName), "./debug/R5_%u_%u_%u.log",
             static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
             static_cast<unsigned>(local.tm_mday));
    FILE* file = zkplat::FileOpen(fileName, "a+");
    if (!file) return;
    char dateText[64];
    AsctimeText(local, dateText, sizeof(dateText));
    // One write of the whole record, so that records of several threads do not mix.
    char record[sizeof(message) + sizeof(dateText) + 4];
    int length = snprintf(record, sizeof(record), "%s -- %s", message, dateText);
    if (length > 0) zkplat::FileWrite(record, 1, static_cast<size_t>(length), file);
    zkplat::DebugOutput(message);
    zkplat::DebugOutput("\n");
    zkplat::FileClose(file);
}
