// A subcommand of zkpack and the dispatch over a table of them.
#ifndef ZKPACK_COMMAND_H
#define ZKPACK_COMMAND_H

#include <vector>

#include "Options.h"

enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Command {
    const char* name;
    const char* arguments;  // shown after the name in the usage line
    const char* summary;    // one line for the command list
    const char* details;    // the rest of --help
    std::vector<OptionDef> options;
    int minArgs;
    int maxArgs;  // -1: no limit
    int (*run)(const Options& options);
    // A command group instead (run is null): the next argument names one of its commands.
    const std::vector<Command>& (*group)() = nullptr;
    // In a group: the member that runs, with every argument, when the next argument names
    // none of them (null: such an argument is an unknown command).
    const char* fallback = nullptr;
};

// The command groups.
const std::vector<Command>& PackageCommands();
const std::vector<Command>& InspectCommands();
const std::vector<Command>& DataPackCommands();
const std::vector<Command>& GameCommands();
// sync (cmd_sync.cpp) and diff (cmd_diff.cpp).
const std::vector<Command>& SyncCommands();
const std::vector<Command>& DiffCommands();
// paks ls (cmd_game.cpp), build and verify (cmd_paks.cpp), fetch
// (cmd_fetch.cpp).
const std::vector<Command>& PaksCommands();
const Command& PaksListCommand();
const Command& PaksFetchCommand();
// mount (cmd_mount.cpp), built where FUSE is (ZKPACK_HAVE_MOUNT).
const std::vector<Command>& MountCommands();

// ls --view (cmd_view.cpp).
int RunViewList(const Options& options);
// The whole table of zkpack: the groups above, then "dpack" for the data pack commands.
std::vector<const Command*> TopCommands();

// The help text of the options every command takes.
extern const char kCommonOptionsHelp[];
// "zkpack (ZkPackage) 1.0.0, file API 20100511".
void PrintVersion();

// Runs argv[0] of argc/argv as a command of the table; prefix names the table in messages
// ("zkpack", "zkpack dpack"). Returns the exit status.
int RunCommand(const char* prefix, const std::vector<const Command*>& table, int argc, char** argv);

#endif
