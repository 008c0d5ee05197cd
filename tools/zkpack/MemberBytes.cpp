/*
 * Looks members up by name and copies one whole member into a string, giving up before any
 * allocation when the name, the package or the backed sizes rule it out.
 */
#include "MemberBytes.h"

#include "PackageScan.h"
#include "common/paths.h"

std::map<std::string, const ScannedMember*> MembersByName(const PackageScan& scan) {
    std::map<std::string, const ScannedMember*> members;
    for (const ScannedMember& member : scan.members) members[member.name] = &member;
    return members;
}

int LoadMember(IZkPackage& package, const std::string& name,
               const std::map<std::string, uint64_t>& backed, std::string& bytes) {
    unsigned long size = 0;
    if (!IsValidName(name.c_str())) return ZKPRESULT_INVALIDARG;
    if (!package.CheckFile(name.c_str(), &size)) return ZKPRESULT_NOTFOUND;
    char normal[kMaxPath] = {0};
    NormalizePath(normal, name.c_str());
    auto limit = backed.find(normal);
    // The backed sizes are looked up under the normalised name. An empty member needs no entry
    // there.
    if (size > 0 && (limit == backed.end() || size > limit->second)) return ZKPRESULT_READFAILED;
    bytes.assign(size + 1, '\0');  // never an empty buffer, which LoadFile refuses
    unsigned long capacity = size;
    int result = package.LoadFile(name.c_str(), &bytes[0], &capacity);
    // The extra byte goes again, and a failed load leaves bytes empty.
    bytes.resize(result == ZKPRESULT_OK ? capacity : 0);
    return result;
}
