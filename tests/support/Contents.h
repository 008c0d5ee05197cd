// What a package or a data pack on disk holds, read with a fresh object.
#ifndef ZK_TESTS_SUPPORT_CONTENTS_H
#define ZK_TESTS_SUPPORT_CONTENTS_H

#include <map>
#include <string>

// Member name -> bytes.
using Contents = std::map<std::string, std::string>;

// Opens the package (named as for OpenPackage, read-only) and compares its members with
// expected, byte for byte. Empty when they are the same, else what differs.
std::string PackageDiffers(const std::string& name, const Contents& expected);

// Loads the data pack directory + name and compares its files with expected.
std::string PackDiffers(const std::string& directory, const std::string& name,
                        const Contents& expected);

class IZkPackage;
// Runs CompactStep until the compaction finishes: ZKPRESULT_OK then, else the failing result.
int CompactToEnd(IZkPackage* package);
// The same with ZkPackageCompactStepInDataOrder.
int CompactInDataOrderToEnd(IZkPackage* package);

#endif
