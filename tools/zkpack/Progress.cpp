/*
 * Draws and erases a one-line progress bar on standard error and words the closing summary. Update
 * drops calls that come before the next redraw is due and hands the others to Draw, which fits
 * percentage, counts, rate, bar and name into the width measured at construction. The drawn flag
 * links Draw and Finish, so that erasing happens only when a bar is on the screen.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Options.h"
#include "common/platform.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr int kMaxBarWidth = 24;
constexpr int kMinBarWidth = 8;
constexpr int kMinNameWidth = 8;
constexpr int kDefaultColumns = 80;

// The terminal's width; where it does not tell (a pseudo-terminal without a size), COLUMNS
// as the shell exports it, else 80.
int ColumnsOf(FILE* stream) {
    int columns = zkplat::TerminalColumns(stream);
    if (columns > 0) return columns;
    const char* variable = std::getenv("COLUMNS");
    // atoi gives 0 for text that is not a number, which then falls through to the default.
    columns = variable ? std::atoi(variable) : 0;
    return columns > 0 ? columns : kDefaultColumns;
}

}  // namespace

// Members are initialised in the order the class declares them: m_terminal has to stay ahead of
// m_columns, and m_start ahead of m_nextDraw, since each second one reads the first. As the first
// redraw is due at the start time, the first Update draws at once. The unit is kept as a pointer,
// so its text must outlive the object.
Progress::Progress(const char* unit, uint64_t totalItems, uint64_t totalBytes)
    : m_unit(unit),
      m_totalItems(totalItems),
      m_totalBytes(totalBytes),
      m_terminal(zkplat::IsTerminal(stderr) && !Quiet()),
      m_columns(m_terminal ? ColumnsOf(stderr) : kDefaultColumns),
      m_start(std::chrono::steady_clock::now()),
      m_nextDraw(m_start) {}

// Clears a bar left on the screen when the caller leaves early.
Progress::~Progress() { Finish(); }

double Progress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string Progress::FormatBytes(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Stops at the last unit, so larger values just grow in TiB. 1536 becomes 1.5 KiB, while 1023
    // stays 1023 B.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Progress::Count(uint64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

void Progress::Update(uint64_t items, uint64_t bytes, const std::string& current) {
    if (!m_terminal) return;
    auto now = std::chrono::steady_clock::now();
    if (now < m_nextDraw) return;
    m_nextDraw = now + kRedrawInterval;
    Draw(items, bytes, current);
}

void Progress::Draw(uint64_t items, uint64_t bytes, const std::string& current) {
    double share = 0.0;
    if (m_totalBytes > 0)
        share = static_cast<double>(bytes) / static_cast<double>(m_totalBytes);
    else if (m_totalItems > 0)
        share = static_cast<double>(items) / static_cast<double>(m_totalItems);
    // Work beyond the announced total must not exceed 100%: filled would pass barWidth, and the
    // negative difference cast to size_t would ask for a huge string.
    if (share > 1.0) share = 1.0;
    double seconds = Seconds();
    uint64_t rate = seconds > 0.0 ? static_cast<uint64_t>(static_cast<double>(bytes) / seconds) : 0;
    char status[160];
    std::snprintf(status, sizeof status, "%3d%% %llu/%s %s %s/s", static_cast<int>(share * 100.0),
                  static_cast<unsigned long long>(items), Count(m_totalItems, m_unit).c_str(),
                  FormatBytes(bytes).c_str(), FormatBytes(rate).c_str());
    std::string line = status;
    // The last column stays free: a terminal wraps a line that fills it.
    const int width = m_columns - 1;
    // With 80 columns and a status of 36 characters, width is 79 and room 43. The bar gets 43 / 3
    // = 14 cells plus 3 for brackets and space, which leaves 43 - 17 - 1 = 25 for the name, and
    // the line ends at exactly 79.
    const int room = width - static_cast<int>(line.size());
    if (room < kMinBarWidth + 3) {
        if (width > 0 && line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
    } else {
        int barWidth = std::min(kMaxBarWidth, std::max(kMinBarWidth, room / 3));
        int filled = static_cast<int>(share * barWidth);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(barWidth - filled), ' ');
        line = "[" + bar + "] " + line;
        int nameRoom = room - (barWidth + 3) - 1;
        if (nameRoom >= kMinNameWidth && !current.empty()) {
            // At least kMinNameWidth here, so fit - 3 cannot wrap below zero. A long name keeps
            // its end, where the file name stands.
            size_t fit = static_cast<size_t>(nameRoom);
            line += " " + (current.size() > fit ? "..." + current.substr(current.size() - (fit - 3))
                                                 : current);
        }
    }
    // The carriage return goes back to the first column, and the escape sequence erases what a
    // longer earlier line left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    m_drawn = true;
}

void Progress::Finish() {
    if (!m_drawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_drawn = false;
}

std::string Progress::Summary(uint64_t items, uint64_t bytes) const {
    double seconds = Seconds();
    char text[64];
    std::snprintf(text, sizeof text, " in %.2f s", seconds);
    std::string summary = Count(items, m_unit) + ", " + FormatBytes(bytes) + text;
    // The rate is left out when no time has passed, as it would divide by zero.
    if (seconds > 0.0)
        summary +=
            " (" + FormatBytes(static_cast<uint64_t>(static_cast<double>(bytes) / seconds)) + "/s)";
    return summary;
}
