// zkpack: builds, lists, reads, verifies and compacts packages and data packs, shows a
// game directory's pak table and resolves names as a client would.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Command.h"
#include "Manual.h"
#include "ZkPackage.h"
#include "ZkVersion.h"

namespace {
int Run(int argc, char** argv) {
    std::vector<const Command*> commands;
    for (const std::vector<Command>* group :
         {&PackageCommands(), &InspectCommands(), &GameCommands()})
        for (const Command& command : *group) commands.push_back(&command);
    static const Command kDataPack = {
        "dpack", "create|ls|cat|extract|verify ...", "the same work on data packs", "", {}, 0, -1,
        nullptr};
    commands.push_back(&kDataPack);

    std::vector<const Command*> packCommands;
    for (const Command& command : DataPackCommands()) packCommands.push_back(&command);

    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zkpack (ZkPackage) %s, file API %lu\n", ZK_VERSION, ZkFGetVersion());
        return kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
        PrintManual(commands, packCommands);
        return kExitOk;
    }
    if (argc >= 2 && std::strcmp(argv[1], "dpack") == 0)
        return RunCommand("zkpack dpack", packCommands, argc - 2, argv + 2);
    return RunCommand("zkpack", commands, argc - 1, argv + 1);
}
}  // namespace

// Every failure is reported with exit status 1; none ends the program on an exception.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zkpack: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkpack: %s\n", e.what());
    }
    return 1;
}
