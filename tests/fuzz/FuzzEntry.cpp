#include "fuzz/FuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

int RunFuzzInput(FuzzBody body, const uint8_t* data, size_t size) {
    // One work directory per fuzzing process, also the current directory (debug log).
    static TempDir work(true);
    static const std::string dir = work.str();
    static unsigned runs = 0;
    // Refused inputs write log lines; keep the log from filling the disk.
    if (++runs % 1024 == 0) {
        std::error_code ec;
        std::filesystem::remove_all(dir + "/debug", ec);
    }
    FuzzOutcome outcome = body(dir, data, size);
    if (!outcome.consistent) {
        fprintf(stderr, "contradiction: %s\n", outcome.fault.c_str());
        abort();
    }
    return 0;
}
