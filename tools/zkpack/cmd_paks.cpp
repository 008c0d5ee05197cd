// A game's paks: paks build (the published files from a layout file) and paks verify (a game
// directory against its manifest and index). paks ls, the pak table, is in cmd_game.cpp.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Command.h"
#include "PakLayout.h"
#include "PaksBuild.h"
#include "PaksVerify.h"
#include "Progress.h"
#include "Results.h"
#include "ZkPackage.h"

namespace {

// The -j value: a whole number from 1 to 256; the processors when not given.
bool WorkersOf(const Options& options, int& workers) {
    if (!options.Has("-j")) {
        // The library may return 0 when it cannot tell the number of processors, so the count
        // falls back to one worker. This default is not held to the limit of 256 that a given -j
        // is.
        unsigned processors = std::thread::hardware_concurrency();
        workers = processors ? static_cast<int>(processors) : 1;
        return true;
    }
    std::string text = options.Value("-j");
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is not part of the number, so "8x" leaves end at
    // 'x' and is refused. A number too large for long comes back as LONG_MAX or LONG_MIN, which
    // the range test refuses without a look at errno. The same test makes the narrowing to int
    // below lossless.
    if (text.empty() || *end || value < 1 || value > 256) return false;
    workers = static_cast<int>(value);
    return true;
}

// Reads its two arguments by position without counting them, so the argument counts in this
// command's entry in PaksCommands must stay in step with it. A bad -j or an unreadable layout ends
// the run before BuildPaks is called.
int RunBuild(const Options& options) {
    const std::string& game = options.Args()[0];
    const std::string& layoutFile = options.Args()[1];
    int workers = 1;
    if (!WorkersOf(options, workers)) return UsageError("zkpack paks build", "-j takes a number of workers from 1 to 256");
    PakGameLayout layout;
    std::string error;
    if (!ReadPakLayout(layoutFile, layout, error)) {
        std::fprintf(stderr, "zkpack: %s\n", error.c_str());
        return kExitFailure;
    }
    Progress progress("pak", layout.PakCount(), 0);
    PaksBuildResult result;
    // Runs as paks are reported done, with the count so far, a total that is ignored here, and the
    // pak's name. It holds progress and game by reference, so it must not be called after RunBuild
    // returns.
    bool built = BuildPaks(game, layout, workers, result, error, [&](size_t done, size_t, const std::string& pak) {
        if (Verbose()) {
            // The progress display is ended first so that the path gets a line of its own; the
            // Update below then takes the display up again.
            progress.Finish();
            std::printf("%s/pak/%s\n", game.c_str(), pak.c_str());
        }
        progress.Update(done, 0, pak);
    });
    // Comes before the test of built, so that the error message and the summary are both printed
    // after the display has ended.
    progress.Finish();
    if (!built) {
        std::fprintf(stderr, "zkpack: %s\n", error.c_str());
        return kExitFailure;
    }
    // Quiet drops only this summary; errors are still printed. The strings made for the arguments
    // live until printf returns, so their c_str() pointers hold. The worker count shown is the
    // number asked for or defaulted to, not a measure of how many were busy.
    if (!Quiet())
        std::printf("built %s: %s, %s, %s of input, %s published with %s (%s)\n", game.c_str(),
                    Progress::Count(result.paks, "pak").c_str(), Progress::Count(result.files, "file").c_str(),
                    Progress::FormatBytes(result.inputBytes).c_str(),
                    Progress::FormatBytes(result.outputBytes).c_str(), (game + "/pak/manifest.txt").c_str(),
                    Progress::Count(static_cast<uint64_t>(workers), "worker").c_str());
    return kExitOk;
}

// VerifyPaks gathers its findings in result instead of stopping the command, so they can be
// printed together here. The exit status and the closing verdict follow its return value, not
// whether the problem list is empty.
int RunVerify(const Options& options) {
    const std::string& game = options.Args()[0];
    PaksVerifyResult result;
    bool ok = VerifyPaks(game, result);
    // Problems go to stderr even when Quiet is set, which leaves stdout with nothing but the
    // summary.
    for (const std::string& problem : result.problems) std::fprintf(stderr, "zkpack: %s\n", problem.c_str());
    if (!Quiet())
        std::printf("%s: %s published (%s), %s holding %s: %s\n", game.c_str(),
                    Progress::Count(result.published, "file").c_str(), Progress::FormatBytes(result.bytes).c_str(),
                    Progress::Count(result.paks, "pak").c_str(), Progress::Count(result.files, "file").c_str(),
                    ok ? "all as published"
                       : (Progress::Count(result.problems.size(), "problem") + " found").c_str());
    return ok ? kExitOk : kExitFailure;
}

}  // namespace

const std::vector<Command>& PaksCommands() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. Entries are filled by position, ending with the options, the least and most
    // arguments, and the handler. WorkersOf asks only for "-j", so it relies on --jobs being
    // declared here as another spelling of it.
    static const std::vector<Command> commands = {
        PaksListCommand(),
        {"build",
         "GAMEDIR LAYOUT [-j|--jobs N]",
         "make a game directory's paks, category index and manifest from a layout file",
         "Reads the layout file LAYOUT, a text file of lines:\n"
         "  category ID     starts a category with that number\n"
         "  pak NAME.pak    starts a pak in the current category\n"
         "  PATH            a file, or every file below a directory (dot directories left\n"
         "                  out), relative to the layout file's directory, that goes into\n"
         "                  the current pak under its normalised relative name (lower case, '/')\n"
         "'#' starts a comment. Writes every pak as GAMEDIR/pak/NAME.pak (a data pack: its\n"
         "files read and compressed on N workers, the processors by default, and the pak\n"
         "written and synced by as many savers meanwhile; the bytes are the same for any N),\n"
         "then the category index GAMEDIR/PXCategroy/pak_index.dat, then the publish manifest\n"
         "GAMEDIR/pak/manifest.txt (one line \"PATH SIZE SHA256\" per published file: the index,\n"
         "then the paks by name), each in place only once what it names is durable. GAMEDIR\n"
         "is what a web server publishes; a client's pak/localdownloadlist.dat is never\n"
         "written or listed. Refused, naming both: two different file names with the same name\n"
         "hash anywhere in the game, a name held by two paks, two source files giving one name,\n"
         "and two pak names with the same hash or differing only in case.\n",
         {{"-j", true, "--jobs"}},
         2,
         2,
         RunBuild},
        {"verify",
         "GAMEDIR",
         "check a game directory against its manifest and index",
         "Reads GAMEDIR/pak/manifest.txt and checks that every file it lists is there with its\n"
         "size and SHA-256, that the index comes first and the paks follow by name, that the\n"
         "category index reads, and that every pak of the index is listed, loads as a data pack\n"
         "and holds exactly the files the index gives it, each of which inflates. Prints every\n"
         "problem; exit status 1 on any.\n",
         {},
         1,
         1,
         RunVerify},
        PaksFetchCommand(),
    };
    return commands;
}
