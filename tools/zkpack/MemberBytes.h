// A package's members by name and their bytes, for the commands that compare members with
// each other or with files (cat, extract, diff, sync).
#ifndef ZKPACK_MEMBERBYTES_H
#define ZKPACK_MEMBERBYTES_H

#include <cstdint>
#include <map>
#include <string>

#include "ZkPackage.h"

struct PackageScan;
struct ScannedMember;

// The members of a scan by name; a name listed twice keeps its later record, as the
// library does.
std::map<std::string, const ScannedMember*> MembersByName(const PackageScan& scan);

// Loads the whole member into bytes through the package object. A member whose size its
// stored bytes cannot back (backed: BackedSizes of the scan) is refused with
// ZKPRESULT_READFAILED before memory for it is taken.
int LoadMember(IZkPackage& package, const std::string& name,
               const std::map<std::string, uint64_t>& backed, std::string& bytes);

#endif
