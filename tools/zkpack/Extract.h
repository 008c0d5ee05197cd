// The extraction loop that extract and dpack extract share: each named file is loaded,
// refused when its name would leave the directory, and written through a temporary file.
#ifndef ZKPACK_EXTRACT_H
#define ZKPACK_EXTRACT_H

#include <functional>
#include <string>
#include <vector>

// Loads one named file into bytes; returns a ZKPRESULT.
using FileLoader = std::function<int(const std::string& name, std::string& bytes)>;

// Writes every name below directory; source names the archive in messages. Returns the
// exit status (kExitFailure when any file was not written).
int ExtractFiles(const std::string& source, const std::vector<std::string>& names,
                 const std::string& directory, const FileLoader& load);

#endif
