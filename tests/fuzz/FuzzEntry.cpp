#include "fuzz/FuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/platform.h"
#include "support/TempDir.h"

namespace {
// libFuzzer keeps the coverage counters of every module it saw; the sibling library, which
// each shutdown of the library unloads, must stay mapped for them. One reference held for
// the whole process does that.
bool KeepSiblingLoaded() {
    char self[4096];
    if (!zkplat::OwnModulePath(self, sizeof self)) return false;
    std::string path = std::filesystem::path(self).parent_path() / "libZkPackageWdf.so";
    return zkplat::LibraryLoad(path.c_str()) != nullptr;
}
}  // namespace

int RunFuzzInput(FuzzBody body, const uint8_t* data, size_t size) {
    static const bool siblingKept = KeepSiblingLoaded();
    (void)siblingKept;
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
