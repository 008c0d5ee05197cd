// The file collection and the file-by-file add behind create and add (cmd_package.cpp),
// for the commands that add the same way (sync).
#ifndef ZKPACK_PACKAGEADD_H
#define ZKPACK_PACKAGEADD_H

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"
#include "PackageRef.h"
#include "SourceTree.h"

// The package (the first operand) and the files the other operands name, found and named
// as create and add find them, and the workers of -j N. kExitOk, or the exit status of the
// failure, which is printed.
int CollectAddFiles(const char* command, const Options& options, PackageRef& ref,
                    std::vector<SourceFile>& files, uint64_t& bytes, unsigned& jobs);

// Adds the files as add does (blocks compressed on jobs workers), with its checks and its
// summary line (verb: "added to").
// False when a failure ended the adding (printed); warned is set when a file changed or
// vanished while it was read.
bool AddSourceFiles(IZkPackage& package, const std::vector<SourceFile>& files, uint64_t bytes,
                    const std::string& packageName, const std::string& dataPath, const char* verb,
                    unsigned jobs, bool& warned);

#endif
