// Construction, opening, lookup and reading of a package.
#include "package/CZkPackage.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/BaseDirs.h"
#include "common/Codec.h"
#include "common/DebugLog.h"
#include "common/paths.h"
#include "common/platform.h"
#include "package/PackageSpace.h"

CZkPackage::CZkPackage()
    : m_unpacked(static_cast<unsigned char*>(malloc(kBlockSize))),
      m_packed(static_cast<unsigned char*>(malloc(kPackedCapacity))),
      m_pool(static_cast<int>(kBlockRecordSize), 1000) {
    memset(m_lastError, 0, sizeof m_lastError);
    m_header.Reset();
}

CZkPackage::~CZkPackage() {
    ClosePackage();
    free(m_unpacked);
    free(m_packed);
}

int CZkPackage::Release() {
    delete this;
    return ZKPRESULT_OK;
}

void CZkPackage::ClearPackage() {
    CMyLock lock(m_cs);
    m_members.Clear();
    m_free.clear();
    m_data.reset();
    m_writer = nullptr;
    m_dataUnsynced = false;
    m_followsWaiting = false;
    ResetCompaction();
    m_pool.FreeAll();
    m_header.Reset();
    m_indexPath.clear();
    m_dataPath.clear();
    m_modified = false;
    m_writePos = 0;
    memset(m_lastError, 0, sizeof m_lastError);
}

namespace {
// "%s/%s" of a base directory and a name; a base directory that was never set stands for
// the current directory rather than the root of the file system.
std::string UnderBase(const char* base, const std::string& name) {
    return base[0] ? std::string(base) + "/" + name : name;
}
}  // namespace

void CZkPackage::MakePaths(const char* name) {
    m_indexPath.clear();
    m_dataPath.clear();
    if (!IsValidName(name)) return;
    char normal[kMaxPath] = {0};
    NormalizePath(normal, name);
    const char* base = QueryPathInfo(UnderBase(BaseDir2(), std::string(normal) + ".zpd").c_str(),
                                     nullptr, nullptr)
                           ? BaseDir2()
                           : BaseDir1();
    std::string path = UnderBase(base, normal);
    if (path.size() > 511) path.resize(511);
    size_t cut = path.find(".zpd");
    if (cut == std::string::npos) cut = path.find(".zpi");
    if (cut != std::string::npos) path.resize(cut);
    m_indexPath = path + ".zpi";
    m_dataPath = path + ".zpd";
}

int CZkPackage::OpenPackage(const char* name, int mode) {
    if (!IsValidName(name) || (mode != 0 && mode != 1)) return ZKPRESULT_INVALIDARG;
    ClearPackage();
    MakePaths(name);
    std::string indexPath;
    if (!RecoverInterruptedCompaction(mode, &indexPath) || !LoadIndex(indexPath)) {
        ClearPackage();
        return ZKPRESULT_OPENFAILED;
    }
    m_followsWaiting = indexPath != m_indexPath;
    if (mode == 0)
        m_data = zkplat::OpenReadOnly(m_dataPath.c_str());
    else
        OpenDataForChanges(zkplat::WriteMode::kUpdate);
    if (!m_data) {
        ClearPackage();
        return ZKPRESULT_OPENFAILED;
    }
    int result = CheckDataHeader();
    if (result == ZKPRESULT_OK && !CheckSpace(mode)) result = ZKPRESULT_OPENFAILED;
    if (result != ZKPRESULT_OK) ClearPackage();
    return result;
}

// Members in name order, each member's blocks in order.
std::vector<FileExtent> CZkPackage::LiveExtents() const {
    std::vector<FileExtent> live;
    for (auto at = m_members.First(); m_members.RefAt(at); m_members.Advance(at)) {
        const PackageEntry& entry = m_members.At(m_members.RefAt(at));
        for (int k = 0; k < entry.blockCount; ++k) live.push_back(ExtentOf(entry.blocks[k]));
    }
    return live;
}

// Free spans that are not plainly free are dropped, so that no add writes over a member or
// the header; live blocks that overlap or leave the data file still read, but a package
// holding them is not opened for changes (a remove would free another member's bytes).
bool CZkPackage::CheckSpace(int mode) {
    uint64_t length = DataLength();
    std::vector<FileExtent> live = LiveExtents();
    if (mode == 1 && LiveBlocksDamaged(live, length)) return false;
    DropUnsafeSpans(m_free, std::move(live), length);
    return true;
}

// The data file's length as the system has it; 0 when it cannot be told.
uint64_t CZkPackage::DataLength() {
    int64_t length = m_data ? m_data->Length() : -1;
    return length < 0 ? 0 : static_cast<uint64_t>(length);
}

bool CZkPackage::ClaimIsBacked(const PackageEntry& entry) {
    CMyLock lock(m_cs);
    return entry.unpackedSize <=
           BackedSize(entry.blocks, static_cast<size_t>(entry.blockCount), DataLength());
}

namespace {
// Keeps the records of an index as the parser hands them over: the members in the member
// index (their block records in the pool), the free spans in the free list.
class IndexLoader final : public IndexVisitor {
public:
    IndexLoader(MemberIndex& members, CMyBufferManage& pool, std::vector<FreeRecord>& free, uint64_t indexBytes)
        : m_members(members), m_pool(pool), m_free(free), m_indexBytes(indexBytes) {}

    bool Header(const PackageHeader& header) override {
        // Every entry takes at least EntryRecordSize(0, 0) bytes, so a damaged count cannot
        // size the tables past what the file could hold. A record in memory takes about
        // what its entry takes on disk plus 8 bytes.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(header.entryCount, m_indexBytes / EntryRecordSize(0, 0)));
        m_members.Reserve(count, static_cast<size_t>(std::min<uint64_t>(header.entryAreaSize, m_indexBytes)) + 8 * count);
        m_loaded.reserve(count);
        return true;
    }
    bool Entry(const IndexEntry& read) override {
        MemberIndex::Ref ref = m_members.Create(read.name, read.nameLength);
        if (!ref) return false;
        PackageEntry& entry = m_members.At(ref);
        entry.blockCount = read.blockCount;
        entry.unpackedSize = read.unpackedSize;
        entry.packedSize = read.packedSize;
        entry.written = read.blockCount;
        entry.blocks = static_cast<BlockRecord*>(m_pool.Alloc(read.blockCount));
        if (read.blockCount > 0 && !entry.blocks) {
            m_members.Discard(ref);
            return false;
        }
        if (read.blockCount > 0) memcpy(entry.blocks, read.blocks, sizeof(BlockRecord) * static_cast<size_t>(read.blockCount));
        m_loaded.push_back(ref);
        return true;
    }
    bool Free(const FreeRecord& span) override {
        m_free.push_back(span);
        return true;
    }
    // A later entry of the same name takes the place of an earlier one.
    bool AttachAll() { return m_members.AttachAll(m_loaded); }

private:
    MemberIndex& m_members;
    CMyBufferManage& m_pool;
    std::vector<FreeRecord>& m_free;
    const uint64_t m_indexBytes;
    std::vector<MemberIndex::Ref> m_loaded;
};
}  // namespace

bool CZkPackage::LoadIndex(const std::string& path, IndexParse* parsed) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    if (!file) return false;
    const int64_t length = file->Length();
    IndexLoader loader(m_members, m_pool, m_free, length < 0 ? 0 : static_cast<uint64_t>(length));
    IndexParse parse = ParsePackageIndex(*file, IndexFaults::kFirst, loader);
    file.reset();
    if (parse.headerRead) m_header = parse.header;
    if (!parse.faults.empty() && parse.faults.front().kind == IndexFaultKind::kHeaderCut) {
        WriteDebugLog("Error: ZkPackagesOpen %s failed! File is empty!! ", path.c_str());
        return false;
    }
    const bool ok = parse.accepted && loader.AttachAll();
    if (parsed) *parsed = std::move(parse);
    return ok;
}

ZKPRESULT CZkPackage::CheckDataHeader() {
    unsigned char raw[kDataHeaderSize];
    if (m_data->ReadAt(raw, sizeof raw, 0) != sizeof raw) return ZKPRESULT_READFAILED;
    unsigned char expected[kIndexHeaderSize];
    m_header.Encode(expected);
    return memcmp(raw, expected, kDataHeaderSize) == 0 ? ZKPRESULT_OK : ZKPRESULT_BADFORMAT;
}

ZKPRESULT CZkPackage::Lookup(const char* name, PackageEntry** entry) const {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    MemberIndex::Ref ref = m_members.Find(normal, strlen(normal));
    if (!ref) return ZKPRESULT_NOTFOUND;
    *entry = &m_members.At(ref);
    return ZKPRESULT_OK;
}

const PackageEntry* CZkPackage::FindEntry(const char* name) const {
    PackageEntry* entry = nullptr;
    return Lookup(name, &entry) == ZKPRESULT_OK ? entry : nullptr;
}

bool CZkPackage::CheckFile(const char* name, unsigned long* size) {
    PackageEntry* entry = nullptr;
    if (Lookup(name, &entry) != ZKPRESULT_OK) return false;
    if (size) *size = entry->unpackedSize;
    return true;
}

namespace {
// The stored bytes of one block, per thread: reading needs no lock and allocates only when a
// thread meets a larger block than before. Null when no memory could be had.
unsigned char* PackedScratch(uint32_t size) {
    thread_local std::unique_ptr<unsigned char[]> buffer;
    thread_local uint32_t capacity = 0;
    if (size > capacity || !buffer) {
        uint32_t grown = 4096;
        while (grown < size && grown < kPackedCapacity) grown *= 2;
        if (grown < size) grown = size;
        buffer.reset(new (std::nothrow) unsigned char[grown]);
        capacity = buffer ? grown : 0;
    }
    return buffer.get();
}
}  // namespace

int CZkPackage::ReadStored(const BlockRecord& block, unsigned char* packed) {
    return m_data->ReadAt(packed, block.storedSize, block.offset) == block.storedSize
               ? ZKPRESULT_OK
               : ZKPRESULT_READFAILED;
}

namespace {
bool InflatesExactly(const BlockRecord& block, const unsigned char* packed, unsigned char* out) {
    size_t inflated = block.unpackedSize;
    return zkcodec::Inflate(out, &inflated, packed, block.storedSize) == zkcodec::kOk &&
           inflated == block.unpackedSize;
}
}  // namespace

int CZkPackage::InflateStored(const char* name, const BlockRecord& block,
                              const unsigned char* packed, unsigned char* out) {
    if (InflatesExactly(block, packed, out)) return ZKPRESULT_OK;
    CMyLock lock(m_cs);
    return InflateStoredLocked(name, block, packed, out);
}

int CZkPackage::InflateStoredLocked(const char* name, const BlockRecord& block,
                                    const unsigned char* packed, unsigned char* out) {
    if (InflatesExactly(block, packed, out)) return ZKPRESULT_OK;
    // A failure: inflated again with the whole block buffer as room, so that the error
    // number is the one that room gives (a stream longer than its record fits there).
    size_t inflated = kBlockSize;
    int e = zkcodec::Inflate(m_unpacked, &inflated, packed, block.storedSize);
    if (e == zkcodec::kOk && inflated != block.unpackedSize) e = zkcodec::kDataError;  // not what the record says
    if (e == zkcodec::kOk) {
        if (out != m_unpacked) memcpy(out, m_unpacked, inflated);
        return ZKPRESULT_OK;
    }
    snprintf(m_lastError, sizeof m_lastError, "uncompress file error, File=[%s],ErrorNo=[%d]",
             name, e);
    return ZKPRESULT_COMPRESSFAILED;
}

int CZkPackage::ReadBlockInto(const char* name, const BlockRecord& block, unsigned char* out) {
    if (unsigned char* packed = PackedScratch(block.storedSize)) {
        int result = ReadStored(block, packed);
        return result == ZKPRESULT_OK ? InflateStored(name, block, packed, out) : result;
    }
    CMyLock lock(m_cs);  // no scratch buffer: the package's own
    return ReadBlockIntoLocked(name, block, out);
}

int CZkPackage::ReadBlockIntoLocked(const char* name, const BlockRecord& block, unsigned char* out) {
    int result = ReadStored(block, m_packed);
    return result == ZKPRESULT_OK ? InflateStoredLocked(name, block, m_packed, out) : result;
}

int CZkPackage::LoadFile(const char* name, void* buffer, unsigned long* size) {
    if (!buffer || !size) return ZKPRESULT_OUTOFRANGE;
    PackageEntry* entry = nullptr;
    int result = Lookup(name, &entry);
    if (result != ZKPRESULT_OK) return result;
    if (entry->unpackedSize > *size) return ZKPRESULT_OUTOFRANGE;
    // The blocks' sizes add up to the member's (the index load checks it), so each block is
    // inflated in place.
    uint32_t gathered = 0;
    for (int k = 0; k < entry->blockCount; ++k) {
        const BlockRecord& block = entry->blocks[k];
        if (static_cast<uint64_t>(gathered) + block.unpackedSize > *size) return ZKPRESULT_OUTOFRANGE;
        result = ReadBlockInto(name, block, static_cast<unsigned char*>(buffer) + gathered);
        if (result != ZKPRESULT_OK) return result;
        gathered += block.unpackedSize;
    }
    *size = gathered;
    return ZKPRESULT_OK;
}

int CZkPackage::LocateBlock(const char* name, unsigned long position, CUncompBlockInfo& info) {
    PackageEntry* entry = nullptr;
    int result = Lookup(name, &entry);
    return result == ZKPRESULT_OK ? LocateBlock(*entry, position, info) : result;
}

int CZkPackage::LocateBlock(const PackageEntry& entry, unsigned long position, CUncompBlockInfo& info) {
    if (position > entry.unpackedSize) return ZKPRESULT_OUTOFRANGE;
    uint64_t end = 0;
    for (int k = 0; k < entry.blockCount; ++k) {
        end += entry.blocks[k].unpackedSize;
        if (end >= position) {
            info.blockIndex = k;
            info.blockCount = entry.blockCount;
            info.size = entry.blocks[k].unpackedSize;
            info.start = static_cast<uint32_t>(end - info.size);
            return ZKPRESULT_OK;
        }
    }
    return ZKPRESULT_BADBLOCK;
}

int CZkPackage::ReadBlock(const char* name, int blockIndex, CUncompBlockInfo& info) {
    PackageEntry* entry = nullptr;
    int result = Lookup(name, &entry);
    return result == ZKPRESULT_OK ? ReadBlock(name, *entry, blockIndex, info) : result;
}

int CZkPackage::ReadBlock(const char* name, const PackageEntry& entry, int blockIndex,
                          CUncompBlockInfo& info) {
    if (blockIndex < 0 || blockIndex >= entry.blockCount) return ZKPRESULT_BADBLOCK;
    const BlockRecord& block = entry.blocks[blockIndex];
    // Straight into the caller's new copy.
    auto* copy = static_cast<unsigned char*>(malloc(block.unpackedSize ? block.unpackedSize : 1));
    int result;
    if (copy) {
        result = ReadBlockInto(name, block, copy);
    } else {
        // No memory for the copy: the block is still read, so that a damaged block is
        // reported before the missing copy.
        CMyLock lock(m_cs);
        result = ReadBlockIntoLocked(name, block, m_unpacked);
        if (result == ZKPRESULT_OK) result = ZKPRESULT_NOMEMORY;
    }
    if (result != ZKPRESULT_OK) {
        free(copy);
        return result;
    }
    const uint32_t length = block.unpackedSize;
    info.SetData(copy);
    uint32_t start = 0;
    for (int k = 0; k < blockIndex; ++k) start += entry.blocks[k].unpackedSize;
    info.size = length;
    info.start = start;
    info.blockIndex = blockIndex;
    info.blockCount = entry.blockCount;
    return ZKPRESULT_OK;
}

int CZkPackage::ClosePackage() {
    if (m_modified) WriteIndex();
    ClearPackage();
    return ZKPRESULT_OK;
}

int CZkPackage::GetFileCount() { return m_data ? static_cast<int>(m_members.Count()) : 0; }

int CZkPackage::ListChildren(const char* directory, std::vector<PackageChild>& children) const {
    children.clear();
    if (!directory || strnlen(directory, kMaxPath) >= kMaxPath) return ZKPRESULT_INVALIDARG;
    if (!m_data) return ZKPRESULT_NOTOPEN;
    char prefix[kMaxPath + 1] = {0};
    NormalizePath(prefix, directory);
    size_t length = strlen(prefix);
    if (length && prefix[length - 1] != '/') prefix[length++] = '/';
    std::string seek(prefix, length);
    MemberIndex::Position at = m_members.LowerBound(seek.data(), seek.size());
    for (MemberIndex::Ref ref; (ref = m_members.RefAt(at)) != 0;) {
        const PackageEntry& entry = m_members.At(ref);
        const char* name = MemberIndex::NameOf(entry);
        size_t nameLength = MemberIndex::NameLength(entry);
        if (nameLength < length || memcmp(name, prefix, length) != 0) break;  // past the directory
        const char* rest = name + length;
        size_t restLength = nameLength - length;
        const char* slash = static_cast<const char*>(memchr(rest, '/', restLength));
        // Only names that a lookup answers by are children (a damaged index may store others);
        // a subdirectory counts where some name below it is listable all the way down.
        if (!slash || !IsListablePath(rest, restLength)) {
            if (!slash && IsListableComponent(rest, restLength))
                children.push_back(PackageChild{std::string(rest, restLength), false, entry.unpackedSize});
            m_members.Advance(at);
            continue;
        }
        children.push_back(PackageChild{std::string(rest, slash), true, 0});
        // Every name below the subdirectory lies before "<subdirectory>0" ('0' follows '/').
        seek.assign(name, slash);
        seek += '0';
        at = m_members.LowerBound(seek.data(), seek.size());
    }
    return ZKPRESULT_OK;
}
