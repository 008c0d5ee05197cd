// One opened archive: its member table, read once and checked against the file's length.
#ifndef ZKWDF_WDFARCHIVE_H
#define ZKWDF_WDFARCHIVE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zkwdf {

struct WdfMember {
    uint32_t offset;
    uint32_t size;
};

class WdfArchive {
public:
    // Reads the member table of the file at path: ZKPRESULT_OK, ZKPRESULT_OPENFAILED when
    // the file cannot be opened, ZKPRESULT_BADFORMAT when the table is damaged or points
    // outside the file.
    int Load(const std::string& path);
    // The member of a normalised name, or null.
    const WdfMember* Find(const std::string& name) const;
    // Reads a member's bytes; false when the file no longer holds them.
    bool Read(const WdfMember& member, std::vector<unsigned char>& out) const;

private:
    std::string m_path;
    std::map<std::string, WdfMember> m_members;
};

}  // namespace zkwdf

#endif
