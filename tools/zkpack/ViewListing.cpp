/*
 * Collects a directory's entries through the library's listing callback and gives names to their
 * stores.
 */
#include "ViewListing.h"

namespace {
bool Collect(void* context, const char* name, bool isDirectory, unsigned long length, ZKSTORE store) {
    // context is the vector that ListView passed in.
    static_cast<std::vector<ViewEntry>*>(context)->push_back({name, isDirectory, length, store});
    return true;
}
}  // namespace

ZKPRESULT ListView(const std::string& directory, std::vector<ViewEntry>& entries) {
    // Entries of an earlier call must not survive a listing that fails.
    entries.clear();
    return ZkFListDir(directory.c_str(), &Collect, &entries);
}

const char* StoreName(ZKSTORE store) {
    switch (store) {
        case ZKSTORE_LOOSE: return "loose";
        case ZKSTORE_PACKAGE: return "package";
        case ZKSTORE_PAK: return "pak";
    }
    // Reached only by a value outside the three.
    return "?";
}

std::string JoinViewName(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}
