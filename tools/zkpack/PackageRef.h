// A package named on the command line as DIR/NAME, DIR/NAME.zpi or DIR/NAME.zpd. The
// library addresses packages by a name below its base directories, so DIR becomes both
// base directories and NAME (which the library turns to lower case) the package name.
#ifndef ZKPACK_PACKAGEREF_H
#define ZKPACK_PACKAGEREF_H

#include <string>

#include "ZkPackage.h"
#include "package/PackageSpace.h"

struct PackageRef {
    std::string given;      // the argument as typed, for messages
    std::string directory;  // "." when none was given
    std::string name;       // without extension, normalised as the library stores it

    std::string IndexPath() const { return directory + "/" + name + ".zpi"; }
    std::string DataPath() const { return directory + "/" + name + ".zpd"; }
};

// False (message printed) when the argument names no package.
bool ParsePackageRef(const std::string& argument, PackageRef& ref);

// Makes the library address packages below directory (both base directories).
void UseBaseDirectory(const std::string& directory);

// A package object on ref: created (truncating the data file) when create is set, else
// opened with mode 0 (read-only) or 1 (read-write). Null with the failure printed; a failed
// create gives the system's reason and the name of shown when given (the package that a
// temporary one is built for).
IZkPackage* OpenPackageObject(const PackageRef& ref, int mode, bool create = false,
                              const PackageRef* shown = nullptr);

// What the library's open does with a waiting index beside ref (FateOfWaitingIndex), judged
// from the files alone, without changing any.
WaitingIndexFate JudgeWaitingIndex(const PackageRef& ref);
// The index the library's open reads: the waiting one when it takes the current one's place.
std::string IndexTheOpenReads(const PackageRef& ref, WaitingIndexFate fate);

struct PackageScan;
// Reads the records of the index the library's open reads (ScanPackage); false with the
// first damage printed when the index does not read to its end.
bool ScanPackageOrFail(const PackageRef& ref, PackageScan& scan);

// Releases a package object; the changed index is written by its close.
struct PackageCloser {
    void operator()(IZkPackage* package) const {
        if (package) package->Release();
    }
};

#endif
