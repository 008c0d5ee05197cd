// zkpack: builds, lists, reads, verifies and compacts packages and data packs, shows a
// game directory's pak table and resolves names as a client would.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Command.h"
#include "Manual.h"
#include "ZkPackage.h"
#include "ZkVersion.h"
#include "bridge/SiblingPath.h"

namespace {
int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        PrintVersion();
        return kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
        std::vector<const Command*> packCommands;
        for (const Command& command : DataPackCommands()) packCommands.push_back(&command);
        std::vector<const Command*> paksCommands;
        for (const Command& command : PaksCommands()) paksCommands.push_back(&command);
        PrintManual(TopCommands(), packCommands, paksCommands);
        return kExitOk;
    }
    return RunCommand("zkpack", TopCommands(), argc - 1, argv + 1);
}
}  // namespace

// Every failure is reported with exit status 1; none ends the program on an exception.
// What went to standard output must have reached it: a listing cut short by a full disk or
// a closed file is a failure too.
int main(int argc, char** argv) {
    // zkpack carries the library's objects itself; installed, the sibling lies in the
    // library directory, named relative to the programs' one.
#ifdef ZKPACK_SIBLING_DIRECTORY
    SetSiblingFallbackDirectory(ZKPACK_SIBLING_DIRECTORY);
#endif
    try {
        int status = Run(argc, argv);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            int error = errno;
            std::fprintf(stderr, "zkpack: standard output: cannot write: %s\n",
                         error ? std::strerror(error) : "write error");
            return status == kExitOk ? kExitFailure : status;
        }
        return status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zkpack: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkpack: %s\n", e.what());
    }
    return 1;
}
