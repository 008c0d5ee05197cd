/*
 * Lists the zlib streams of a package or data pack as StoredStream records. For packages,
 * ParsePackageIndex hands entries to StreamCollector, which adds one record per block; for data
 * packs, a callback adds one per table entry and the offsets are shifted afterwards. A file that
 * cannot be opened or parsed gives an empty list, not a partial one.
 */
#include "FormatReaders.h"

#include "common/platform.h"
#include "common/platform_files.h"
#include "datapack/DataPackFormat.h"
#include "package/PackageIndexParser.h"

namespace {

// Every block of every entry, in index order.
class StreamCollector final : public IndexVisitor {
public:
    explicit StreamCollector(std::vector<StoredStream>& out) : m_out(out) {}
    // A member of three blocks gives three records with the same name, in block order;
    // ReadPackageBlocks relies on this.
    bool Entry(const IndexEntry& entry) override {
        const std::string name(entry.name, entry.nameLength);
        for (int k = 0; k < entry.blockCount; ++k)
            m_out.push_back({name, entry.blocks[k].offset, entry.blocks[k].storedSize, entry.blocks[k].unpackedSize});
        return true;
    }
    bool Free(const FreeRecord&) override { return true; }

private:
    std::vector<StoredStream>& m_out;
};

}  // namespace

std::vector<StoredStream> ReadPackageStreams(const std::string& indexPath) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(indexPath.c_str());
    if (!file) return {};
    std::vector<StoredStream> out;
    StreamCollector collector(out);
    const bool read = ParsePackageIndex(*file, IndexFaults::kFirst, collector).accepted;
    return read ? out : std::vector<StoredStream>{};
}

std::vector<StoredStream> ReadPackageBlocks(const std::string& indexPath, const std::string& member) {
    std::vector<StoredStream> out;
    for (const StoredStream& s : ReadPackageStreams(indexPath))
        if (s.name == member) out.push_back(s);
    return out;
}

std::vector<StoredStream> ReadDataPackStreams(const std::string& packPath) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(packPath.c_str());
    if (!file) return {};
    std::vector<StoredStream> out;
    DPackHead head{};
    const int64_t length = file->Length();
    // A file shorter than the head gets limit 0, since the unsigned subtraction would otherwise
    // wrap to a huge value.
    const uint64_t limit = length < kDPackHeadSize ? 0 : static_cast<uint64_t>(length) - kDPackHeadSize;
    // Added to the head size below to find the data area: if the head took 32 bytes and the table
    // 100, offset 50 would become 182.
    uint64_t taken = 0;
    const bool ok = ReadDPackHead(*file, 0, &head) &&
                    ReadDPackTable(
                        *file, kDPackHeadSize, limit, head.fileCount,
                        [&out](const char* name, uint32_t nameLength, const DFileInfo& info) {
                            out.push_back({std::string(name, nameLength), info.offset, info.packedSize, info.size});
                            return true;
                        },
                        &taken);
    if (!ok) return {};
    // Offsets in the table count from the start of the data area.
    for (StoredStream& s : out) s.offset += static_cast<uint32_t>(kDPackHeadSize + taken);
    return out;
}
