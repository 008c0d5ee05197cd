// The client's view of a directory as zkpack prints and mounts it: the entries that
// ZkFListDir reports, with their full names.
#ifndef ZKPACK_VIEWLISTING_H
#define ZKPACK_VIEWLISTING_H

#include <string>
#include <vector>

#include "ZkPackage.h"

struct ViewEntry {
    std::string name;  // the entry's name within its directory
    bool isDirectory;
    unsigned long length;
    ZKSTORE store;
};

// The entries of directory (normalised, "" for the top); the library's result.
ZKPRESULT ListView(const std::string& directory, std::vector<ViewEntry>& entries);
// "loose", "package", "pak".
const char* StoreName(ZKSTORE store);
// directory + '/' + name ("" + name at the top).
std::string JoinViewName(const std::string& directory, const std::string& name);

#endif
