// The loose files that create/add take from the command line: a file as given, or every
// file below a directory (directories whose name begins with a dot are left out, as the
// package object's own directory add does; files beginning with a dot are kept).
#ifndef ZKPACK_SOURCETREE_H
#define ZKPACK_SOURCETREE_H

#include <cstdint>
#include <string>
#include <vector>

struct SourceFile {
    std::string path;  // as given, joined with '/' below a directory
    uint64_t size;
};

// Appends the files of path to files; false with error set (to be shown after the path)
// when path does not exist or a directory below it cannot be listed.
bool CollectSourceFiles(const std::string& path, std::vector<SourceFile>& files,
                        std::string& error);

#endif
