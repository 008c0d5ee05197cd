#include "FormatReaders.h"

#include "common/platform.h"
#include "common/platform_files.h"
#include "datapack/DataPackFormat.h"
#include "package/CFileHelper.h"
#include "package/PackageFormat.h"

namespace {

// One entry of the index: its name, its fixed fields, then its block records.
bool ReadMemberStreams(CFileHelper& reader, std::vector<StoredStream>& out) {
    std::string name;
    unsigned char fixed[kEntryFixedSize];
    if (!reader.ReadString(name) || reader.ReadBytes(fixed, sizeof fixed) != sizeof fixed)
        return false;
    PackageEntry entry{};
    entry.DecodeFixed(fixed);
    if (entry.blockCount < 0) return false;
    for (int k = 0; k < entry.blockCount; ++k) {
        unsigned char raw[kBlockRecordSize];
        if (reader.ReadBytes(raw, sizeof raw) != sizeof raw) return false;
        BlockRecord block{};
        block.Decode(raw);
        out.push_back({name, block.offset, block.storedSize, block.unpackedSize});
    }
    return true;
}

}  // namespace

std::vector<StoredStream> ReadPackageStreams(const std::string& indexPath) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(indexPath.c_str());
    if (!file) return {};
    CFileHelper reader(file.get(), false);
    unsigned char raw[kIndexHeaderSize];
    if (reader.ReadBytes(raw, sizeof raw) != sizeof raw) return {};
    PackageHeader header{};
    header.Decode(raw);
    if (!header.MagicMatches()) return {};
    std::vector<StoredStream> out;
    for (uint32_t e = 0; e < header.entryCount; ++e)
        if (!ReadMemberStreams(reader, out)) return {};
    return out;
}

std::vector<StoredStream> ReadPackageBlocks(const std::string& indexPath, const std::string& member) {
    std::vector<StoredStream> out;
    for (const StoredStream& s : ReadPackageStreams(indexPath))
        if (s.name == member) out.push_back(s);
    return out;
}

std::vector<StoredStream> ReadDataPackStreams(const std::string& packPath) {
    FILE* file = zkplat::FileOpen(packPath.c_str(), "rb");
    if (!file) return {};
    std::vector<StoredStream> out;
    DPackHead head{};
    bool ok = ReadDPackHead(file, &head);
    for (uint32_t i = 0; ok && i < head.fileCount; ++i) {
        char name[kMaxDPackNameLength + 1];
        uint32_t length = 0;
        DFileInfo info;
        ok = ReadDPackName(file, name, &length) && ReadDFileInfo(file, &info);
        if (ok) out.push_back({std::string(name, length), info.offset, info.packedSize, info.size});
    }
    long dataStart = ok ? zkplat::FileTell(file) : -1;
    zkplat::FileClose(file);
    if (dataStart < 0) return {};
    // Offsets in the table count from the start of the data area.
    for (StoredStream& s : out) s.offset += static_cast<uint32_t>(dataStart);
    return out;
}
