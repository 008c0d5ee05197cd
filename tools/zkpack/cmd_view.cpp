// ls --view: a directory of the client's view (or its whole tree), with the store that
// answers each name.
#include <cstdio>
#include <string>

#include "ClientView.h"
#include "Command.h"
#include "Results.h"
#include "ViewListing.h"
#include "common/paths.h"

namespace {

// Prints directory's entries (and, recursive, those below); false after a failure.
bool PrintDirectory(const std::string& directory, bool recursive) {
    std::vector<ViewEntry> entries;
    ZKPRESULT result = ListView(directory, entries);
    if (result != ZKPRESULT_OK) {
        Fail(directory.empty() ? "/" : directory, "cannot list the directory of the view", result);
        return false;
    }
    bool ok = true;
    for (const ViewEntry& entry : entries) {
        std::string name = JoinViewName(directory, entry.name);
        if (entry.isDirectory)
            std::printf("%-8s %12s  %s/\n", StoreName(entry.store), "-", name.c_str());
        else
            std::printf("%-8s %12lu  %s\n", StoreName(entry.store), entry.length, name.c_str());
    }
    if (recursive)
        for (const ViewEntry& entry : entries)
            if (entry.isDirectory) ok = PrintDirectory(JoinViewName(directory, entry.name), true) && ok;
    return ok;
}

}  // namespace

int RunViewList(const Options& options) {
    if (options.Args().size() > 1) return UsageError("zkpack ls", "--view takes at most one DIR");
    static ClientView view;  // the library keeps the directory texts by pointer
    int status = OpenClientView(options, view);
    char normal[kMaxPath] = {0};
    if (!options.Args().empty() && options.Args()[0].size() >= kMaxPath)
        return Fail(options.Args()[0], "the name is too long", ZKPRESULT_INVALIDARG);
    if (!options.Args().empty()) NormalizePath(normal, options.Args()[0].c_str());
    std::string directory = normal;  // the full names printed are the library's
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    if (!PrintDirectory(directory, options.Has("-R"))) status = kExitFailure;
    ZkPackagesShutdown();
    return status;
}
