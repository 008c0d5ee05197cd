#include "SourceTree.h"

#include "common/platform.h"

namespace {

bool CollectDirectory(const std::string& directory, std::vector<SourceFile>& files,
                      std::string& error) {
    zkplat::DirEntry entry;
    zkplat::DirListing* listing = zkplat::ListFirst((directory + "/").c_str(), &entry);
    if (!listing) {
        error = "cannot list the directory " + directory;
        return false;
    }
    bool ok = true;
    do {
        std::string name = entry.name;
        std::string path = directory + "/" + name;
        if (entry.isDirectory) {
            if (name[0] == '.') continue;
            ok = CollectDirectory(path, files, error);
        } else {
            files.push_back({path, entry.size});
        }
    } while (ok && zkplat::ListNext(listing, &entry));
    zkplat::ListClose(listing);
    return ok;
}

}  // namespace

bool CollectSourceFiles(const std::string& path, std::vector<SourceFile>& files,
                        std::string& error) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    zkplat::PathInfo info;
    if (trimmed.empty() || !zkplat::FindFirst(trimmed.c_str(), &info)) {
        error = "no such file or directory";
        return false;
    }
    if (!info.isDirectory) {
        files.push_back({trimmed, info.size});
        return true;
    }
    return CollectDirectory(trimmed, files, error);
}
