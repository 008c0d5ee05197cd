/*
 * Turns an archive on disk into a lookup table of members and fetches their bytes on demand. Load
 * reads the whole file but keeps just its path and the table. Find yields an offset and size,
 * which Read uses after opening the path again, so the file must stay in place.
 */
#include "WdfArchive.h"

#include <cstdio>
#include <cstring>

#include "ZkPackage.h"
#include "WdfFormat.h"

namespace zkwdf {

namespace {

struct File {
    explicit File(const std::string& path) : f(fopen(path.c_str(), "rb")) {}
    ~File() {
        if (f) fclose(f);
    }
    FILE* f;
};

}  // namespace

int WdfArchive::Load(const std::string& path) {
    File file(path);
    if (!file.f) return ZKPRESULT_OPENFAILED;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file.f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // Every field is checked against the bytes really read before it is used.
    if (bytes.size() < kHeaderSize || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return ZKPRESULT_BADFORMAT;
    uint32_t count = GetLe(&bytes[4], 4);
    size_t at = kHeaderSize;
    std::map<std::string, WdfMember> members;
    for (uint32_t i = 0; i < count; ++i) {
        // The checks keep at within bytes.size(), so this subtraction cannot wrap.
        if (bytes.size() - at < 2) return ZKPRESULT_BADFORMAT;
        size_t length = GetLe(&bytes[at], 2);
        at += 2;
        if (length == 0 || length > kMaxNameLength || bytes.size() - at < length + 8)
            return ZKPRESULT_BADFORMAT;
        std::string name(reinterpret_cast<const char*>(&bytes[at]), length);
        at += length;
        WdfMember m{GetLe(&bytes[at], 4), GetLe(&bytes[at + 4], 4)};
        at += 8;
        // Summed in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and pass.
        if (static_cast<uint64_t>(m.offset) + m.size > bytes.size()) return ZKPRESULT_BADFORMAT;
        // When names repeat, the last record wins.
        members[NormalName(name.c_str())] = m;
    }
    // Reached once every record has passed, so a rejected file leaves the earlier path and table.
    m_path = path;
    m_members.swap(members);
    return ZKPRESULT_OK;
}

const WdfMember* WdfArchive::Find(const std::string& name) const {
    auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : &it->second;
}

bool WdfArchive::Read(const WdfMember& member, std::vector<unsigned char>& out) const {
    File file(m_path);
    // Sized before the open is checked, so out holds member.size bytes even on failure.
    out.assign(member.size, 0);
    if (!file.f || fseek(file.f, static_cast<long>(member.offset), SEEK_SET) != 0) return false;
    return member.size == 0 || fread(out.data(), 1, member.size, file.f) == member.size;
}

}  // namespace zkwdf
