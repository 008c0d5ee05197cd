/*
 * Finds the command named by the first argument in a table and runs it, after the handling that
 * commands share: help, version, verbosity and the count of operands. RunCommand calls itself for
 * a group, with the group's members as the table and a longer prefix, so usage and error texts
 * show the full path of names. TopCommands builds the outermost table.
 */
#include "Command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Results.h"
#include "ZkPackage.h"
#include "ZkVersion.h"

namespace {

void PrintHelp(const std::string& full, const Command& command) {
    std::printf("Usage: %s %s\n\n%s\n", full.c_str(), command.arguments, command.summary);
    // A null and an empty details text both leave this part out.
    if (command.details && *command.details) std::printf("\n%s", command.details);
    if (!command.options.empty())
        std::printf("\nOptions: %s.\n", DescribeOptions(command.options).c_str());
    std::printf("\n%s", kCommonOptionsHelp);
}

// Takes the stream because a list that was asked for goes to standard output, one shown for a
// missing command to standard error.
void PrintCommandList(FILE* out, const char* prefix, const std::vector<const Command*>& table) {
    std::fprintf(out, "Usage: %s COMMAND [ARGS...]   (COMMAND --help for details)\n\n", prefix);
    for (const Command* command : table)
        std::fprintf(out, "  %-8s %s\n", command->name, command->summary);
}

// Whether argument names a member of the group, or asks for the group's help.
bool NamesMember(const std::vector<const Command*>& members, const char* argument) {
    // Help counts as a member so that it shows the group's list and does not go to the fallback.
    // Other options, such as --version, do go there.
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) return true;
    for (const Command* member : members)
        if (std::strcmp(argument, member->name) == 0) return true;
    return false;
}

}  // namespace

const char kCommonOptionsHelp[] =
    "Every command also takes -q/--quiet (no summary line, no progress bar), -v/--verbose\n"
    "(each file named as it is worked on), -h/--help and -V/--version. Options and operands\n"
    "mix in any order, short options bundle (-qR), a long option takes its value as\n"
    "--opt=X or --opt X and may be abbreviated, and -- ends the options.\n";

void PrintVersion() {
    std::printf("zkpack (ZkPackage) %s, file API %lu\n", ZK_VERSION, ZkFGetVersion());
}

std::vector<const Command*> TopCommands() {
    // Static because the returned table points at it. As a group it has no run, and its argument
    // limits are not looked at.
    static const Command kDataPack = {"dpack", "create|add|rm|ls|cat|extract|verify ...",
                                      "the same work on data packs", "", {}, 0, -1, nullptr,
                                      DataPackCommands};
    std::vector<const Command*> commands;
    // The order here is the order of the printed list. The pointers lead into the groups' own
    // vectors, which must outlive the table.
    for (const std::vector<Command>* group :
         {&PackageCommands(), &SyncCommands(), &DiffCommands(), &InspectCommands(), &GameCommands()})
        for (const Command& command : *group) commands.push_back(&command);
#ifdef ZKPACK_HAVE_MOUNT
    for (const Command& command : MountCommands()) commands.push_back(&command);
#endif
    commands.push_back(&kDataPack);
    return commands;
}

int RunCommand(const char* prefix, const std::vector<const Command*>& table, int argc,
               char** argv) {
    if (argc < 1) {
        PrintCommandList(stderr, prefix, table);
        return kExitUsage;
    }
    if (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0) {
        PrintCommandList(stdout, prefix, table);
        return kExitOk;
    }
    if (std::strcmp(argv[0], "--version") == 0 || std::strcmp(argv[0], "-V") == 0) {
        PrintVersion();
        return kExitOk;
    }
    for (const Command* command : table) {
        if (std::strcmp(argv[0], command->name) != 0) continue;
        std::string full = std::string(prefix) + " " + command->name;
        // A group returns from this branch, so its null run is not reached below.
        if (command->group) {
            std::vector<const Command*> members;
            for (const Command& member : command->group()) members.push_back(&member);
            // Without a further argument the recursion gets argc 0 and prints the group's list.
            if (command->fallback && argc > 1 && !NamesMember(members, argv[1])) {
                // "zkpack paks GAME": the fallback member with every argument.
                std::vector<char*> args(argv + 1, argv + argc);
                // The arguments GAME X become the fallback's name, GAME, X. The name serves only
                // for the lookup, as Parse starts at the argument after it, so the literal is not
                // written to.
                args.insert(args.begin(), const_cast<char*>(command->fallback));
                return RunCommand(full.c_str(), members, static_cast<int>(args.size()), args.data());
            }
            return RunCommand(full.c_str(), members, argc - 1, argv + 1);
        }
        Options options;
        std::string error;
        if (!options.Parse(argc - 1, argv + 1, command->options, error))
            return UsageError(full, error);
        // Looked at before the operands are counted, so that help and version work without them.
        if (options.Help()) {
            PrintHelp(full, *command);
            return kExitOk;
        }
        if (options.Version()) {
            PrintVersion();
            return kExitOk;
        }
        SetVerbosity(options.Level());
        int count = static_cast<int>(options.Args().size());
        if (count < command->minArgs)
            return UsageError(full,
                              "missing arguments (usage: " + full + " " + command->arguments + ")");
        if (command->maxArgs >= 0 && count > command->maxArgs)
            return UsageError(
                full, "too many arguments (usage: " + full + " " + command->arguments + ")");
        return command->run(options);
    }
    return UsageError(prefix, std::string("unknown command '") + argv[0] + "'");
}
