// ls --view: a directory of the client's view (or its whole tree), with the store that
// answers each name.
#include <cstdio>
#include <memory>
#include <string>

#include "ClientView.h"
#include "Command.h"
#include "JsonWriter.h"
#include "Results.h"
#include "ViewListing.h"
#include "common/paths.h"

namespace {

// Prints directory's entries (and, recursive, those below) as lines, or into json; false
// after a failure.
bool PrintDirectory(const std::string& directory, bool recursive, JsonWriter* json) {
    std::vector<ViewEntry> entries;
    ZKPRESULT result = ListView(directory, entries);
    if (result != ZKPRESULT_OK) {
        Fail(directory.empty() ? "/" : directory, "cannot list the directory of the view", result);
        return false;
    }
    bool ok = true;
    for (const ViewEntry& entry : entries) {
        std::string name = JoinViewName(directory, entry.name);
        if (json)
            json->BeginObject()
                .Field("name", name)
                .Field("directory", entry.isDirectory)
                .Field("size", entry.isDirectory ? 0UL : entry.length)
                .Field("store", StoreName(entry.store))
                .EndObject();
        else if (entry.isDirectory)
            std::printf("%-8s %12s  %s/\n", StoreName(entry.store), "-", name.c_str());
        else
            std::printf("%-8s %12lu  %s\n", StoreName(entry.store), entry.length, name.c_str());
    }
    if (recursive)
        for (const ViewEntry& entry : entries)
            if (entry.isDirectory)
                ok = PrintDirectory(JoinViewName(directory, entry.name), true, json) && ok;
    return ok;
}

}  // namespace

int RunViewList(const Options& options) {
    if (options.Args().size() > 1)
        return UsageError("zkpack ls", "too many arguments (--view takes at most one DIR)");
    static ClientView view;  // the library keeps the directory texts by pointer
    int status = OpenClientView(options, view);
    if (!view.opened) return status;
    char normal[kMaxPath] = {0};
    if (!options.Args().empty() && options.Args()[0].size() >= kMaxPath)
        return Fail(options.Args()[0], "the name is too long", ZKPRESULT_INVALIDARG);
    if (!options.Args().empty()) NormalizePath(normal, options.Args()[0].c_str());
    std::string directory = normal;  // the full names printed are the library's
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    std::unique_ptr<JsonWriter> json;
    if (options.Has("--json")) {
        json.reset(new JsonWriter);
        json->BeginObject().Field("directory", directory).Key("entries").BeginArray();
    }
    if (!PrintDirectory(directory, options.Has("-R"), json.get())) status = kExitFailure;
    if (json) json->EndArray().EndObject();
    json.reset();
    CloseClientView(view);
    return status;
}
