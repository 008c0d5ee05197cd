// Building a whole package in the place of another (zkpack create): the new package is
// built beside the target and put in its place so that a kill or a power cut at any point
// leaves the old package or the new one, never a data file beside an index that does not
// describe it.
#ifndef ZKPACK_PACKAGEREPLACE_H
#define ZKPACK_PACKAGEREPLACE_H

#include <functional>
#include <string>

#include "PackageRef.h"
#include "ZkPackage.h"

// The step that failed; the result of the library's call that failed it goes to *result,
// the system's error of the failed step (0 when it gave none) to *error.
enum class CreateFailure {
    kNone,
    kBegin,  // the directories on the way to the package, or the new data file, cannot be made
    kFill,   // fill returned false (and said why)
    kWrite,  // the new package cannot be written or put in place
};

// Builds the package ref anew from the members fill adds and puts it in ref's place
// (there may be none). The library must address packages below ref.directory
// (UseBaseDirectory). A failure before the new data file is in place leaves the old package
// as it was; one after it leaves the new package, its index waiting for the next open to
// put it in place.
// fill gets the package being built and the path of its data file.
using PackageFill = std::function<bool(IZkPackage& package, const std::string& dataPath)>;
CreateFailure CreatePackageReplacing(const PackageRef& ref, const PackageFill& fill, int* result,
                                     int* error);

#endif
