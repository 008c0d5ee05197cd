#include "packageset/CZkFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "common/BaseDirs.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/ViewListing.h"
#include "package/CZkPackage.h"
#include "packageset/CZkLooseFileHandle.h"

namespace {

// Copies what the handle's cached block holds from the handle's position on, at most
// wanted bytes, and advances the position; the number copied.
uint32_t CopyFromCache(CZkPackedFileHandle* handle, unsigned char* out, uint32_t wanted) {
    const CUncompBlockInfo& cache = handle->blockCache;
    uint32_t position = handle->position;
    if (!cache.data || position < cache.start || position - cache.start > cache.size) return 0;
    uint32_t left = cache.start + cache.size - position;
    uint32_t n = wanted < left ? wanted : left;
    if (n) memcpy(out, cache.data + (position - cache.start), n);
    handle->position += n;
    return n;
}

// The shard of an entry's handle table that this thread links its handles into.
unsigned ThisThreadsShard(unsigned shards) {
    static std::atomic<unsigned> given{0};
    thread_local unsigned shard = given.fetch_add(1, std::memory_order_relaxed);
    return shard % shards;
}

}  // namespace

CZkFile::CZkFile(HandleDropFn onDrop, void* dropContext)
    : m_package(new CZkPackage()), m_onDrop(onDrop), m_dropContext(dropContext) {}

CZkFile::~CZkFile() {
    delete m_package;
    CloseAll();
}

CRefString CZkFile::EntryName(const char* name) {
    CRefString cut(name);
    if (const char* dot = strrchr(name, '.')) cut.Truncate(static_cast<size_t>(dot - name));
    return cut;
}

ZKPRESULT CZkFile::Open(const char* name) {
    m_name = EntryName(name);
    m_package->OpenPackage(m_name.c_str(), 0);
    return ZKPRESULT_OK;
}

bool CZkFile::Check(const char* name, FILETYPE kind, const char* diskPath, unsigned long* size) {
    switch (kind) {
        case FILETYPE_ANY:
            return QueryPathInfo(diskPath, nullptr, size) || m_package->CheckFile(name, size);
        case FILETYPE_DISK:
            return QueryPathInfo(diskPath, nullptr, size);
        case FILETYPE_PACKED:
            return m_package->CheckFile(name, size);
    }
    return false;
}

CZkFile::DiskOpen CZkFile::OpenDisk(const char* name, const char* path, FILE** stream,
                                    unsigned long* size) {
    // Opening a literal path tells at once whether the file is there and how long it is;
    // only when that fails for another reason, or for a search pattern, is the path queried
    // first as the check has it.
    if (!strpbrk(path, "*?")) {
        zkplat::PathInfo info{false, 0};
        bool missing = false;
        *stream = zkplat::FileOpenWithInfo(path, "rb", &info, &missing);
        if (*stream) {
            *size = info.size;
            return DISK_OPENED;
        }
        if (missing) return DISK_ABSENT;
    }
    if (!Check(name, FILETYPE_DISK, path, size)) return DISK_ABSENT;
    *stream = zkplat::FileOpen(path, "rb");
    return *stream ? DISK_OPENED : DISK_UNOPENABLE;
}

ZKPRESULT CZkFile::OpenFile(const char* name, void*& handle, FILETYPE kind) {
    char path[kMaxPath];
    JoinDiskPath(path, BaseDir2(), name);
    unsigned long size = 0;
    FILE* stream = nullptr;
    bool packed = false;
    switch (kind) {
        case FILETYPE_DISK:
            switch (OpenDisk(name, path, &stream, &size)) {
                case DISK_OPENED: break;
                case DISK_ABSENT: return ZKPRESULT_NOTFOUND;
                case DISK_UNOPENABLE: return ZKPRESULT_OPENFAILED;
            }
            break;
        case FILETYPE_PACKED:
            if (!Check(name, kind, path, &size)) return ZKPRESULT_NOTFOUND;
            packed = true;
            break;
        case FILETYPE_ANY: {
            DiskOpen found = OpenDisk(name, path, &stream, &size);
            // The same directory twice would only repeat the lookup that just found nothing.
            if (found == DISK_ABSENT && strcmp(BaseDir1(), BaseDir2()) != 0) {
                JoinDiskPath(path, BaseDir1(), name);
                found = OpenDisk(name, path, &stream, &size);
            }
            if (found == DISK_UNOPENABLE) return ZKPRESULT_OPENFAILED;
            if (found == DISK_OPENED) break;
            packed = true;
            if (Check(name, FILETYPE_PACKED, path, &size)) break;
            return ZKPRESULT_NOTFOUND;
        }
        default:
            return ZKPRESULT_NOTFOUND;
    }
    CZkFileHandle* file;
    if (packed) {
        CZkPackedFileHandle* member = new CZkPackedFileHandle();
        member->owner = this;
        file = member;
    } else {
        CZkLooseFileHandle* loose = new CZkLooseFileHandle();
        loose->owner = this;
        loose->diskFile = stream;
        file = loose;
    }
    file->name = name;
    file->length = static_cast<uint32_t>(size);
    // The table's node is made before the lock and linked in under it.
    HandleShard& shard = m_shards[ThisThreadsShard(kHandleShards)];
    decltype(shard.handles) made;
    made.emplace(reinterpret_cast<uintptr_t>(file), file);
    auto node = made.extract(made.begin());
    CMyLock lock(shard.lock);
    shard.handles.insert(std::move(node));
    handle = file;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkFile::Dump(const char* name, void*& buffer, unsigned long& size, FILETYPE kind) {
    char path[kMaxPath];
    JoinDiskPath(path, BaseDir2(), name);
    switch (kind) {
        case FILETYPE_DISK:
            return DumpFromDisk(path, buffer, size);
        case FILETYPE_PACKED:
            return DumpFromPackage(name, buffer, size);
        case FILETYPE_ANY: {
            ZKPRESULT result = DumpFromDisk(path, buffer, size);
            return result == ZKPRESULT_NOTFOUND ? DumpFromPackage(name, buffer, size) : result;
        }
    }
    return ZKPRESULT_INVALIDARG;
}

ZKPRESULT CZkFile::DumpFromDisk(const char* diskPath, void*& buffer, unsigned long& size) {
    bool isDirectory = false;
    unsigned long length = 0;
    if (!QueryPathInfo(diskPath, &isDirectory, &length) || isDirectory) return ZKPRESULT_NOTFOUND;
    FILE* file = zkplat::FileOpen(diskPath, "rb");
    if (!file) return ZKPRESULT_OPENFAILED;
    void* block = malloc(length ? length : 1);
    size_t got = block ? zkplat::FileRead(block, 1, length, file) : 0;
    zkplat::FileClose(file);
    if (!block || got != length) {
        free(block);
        return ZKPRESULT_READFAILED;
    }
    buffer = block;
    size = length;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkFile::DumpFromPackage(const char* name, void*& buffer, unsigned long& size) {
    unsigned long length = 0;
    if (!m_package->CheckFile(name, &length)) return ZKPRESULT_NOTFOUND;
    // A size the member's stored bytes cannot back is damage, refused before the memory.
    const PackageEntry* entry = m_package->FindEntry(name);
    if (entry && !m_package->ClaimIsBacked(*entry)) return ZKPRESULT_READFAILED;
    void* block = malloc(length ? length : 1);
    if (!block) return ZKPRESULT_NOMEMORY;
    int result = m_package->LoadFile(name, block, &length);
    if (result != ZKPRESULT_OK) {
        free(block);
        return static_cast<ZKPRESULT>(result);
    }
    buffer = block;
    size = length;
    return ZKPRESULT_OK;
}

bool CZkFile::ListDisk(const char* base, const std::string& directory, ViewListing& view,
                       std::set<std::string>& taken) {
    char path[kMaxPath];
    if (!JoinDiskPath(path, base, directory.c_str())) return false;
    zkplat::DirEntry entry;
    zkplat::DirListing* listing = zkplat::ListFirst(path, &entry);
    if (!listing) return false;
    // Names are listed normalised; where several spellings fold to one, the one spelled
    // that way is the file a lookup opens first.
    struct Found {
        bool isDirectory, exact;
        uint32_t size;
    };
    std::map<std::string, Found> found;
    do {
        char normal[kMaxPath];
        NormalizePath(normal, entry.name);
        // "." and "..", and a name holding '\\' (which the joined path would read as a
        // separator), are no file a lookup answers.
        if (!IsListableComponent(normal, strlen(normal))) continue;
        bool exact = !strcmp(normal, entry.name);
        auto it = found.find(normal);
        if (it == found.end() || (exact && !it->second.exact))
            found[normal] = Found{entry.isDirectory, exact, entry.size};
    } while (zkplat::ListNext(listing, &entry));
    zkplat::ListClose(listing);

    std::string prefix = directory.empty() ? directory : directory + "/";
    for (auto& [child, what] : found) {
        std::string name = prefix + child;
        char joined[kMaxPath];
        if (!IsValidName(name.c_str()) || !JoinDiskPath(joined, base, name.c_str())) continue;
        bool isDirectory = what.isDirectory;
        unsigned long size = what.size;
        // Not stored in normalised spelling: the disk is asked for the name the way a
        // lookup asks it, and where that finds nothing the listing's own entry stands.
        if (!what.exact && !QueryPathInfo(joined, &isDirectory, &size)) {
            isDirectory = what.isDirectory;
            size = what.size;
        }
        if (isDirectory)
            view.OfferDirectory(child, ZKSTORE_LOOSE);
        else if (!taken.count(child))
            view.OfferFile(child, static_cast<uint32_t>(size), ZKSTORE_LOOSE);
    }
    for (auto& item : found) taken.insert(item.first);
    return true;
}

bool CZkFile::ListDirectory(const std::string& directory, ViewListing& view, FILETYPE kind) {
    // A name that a base directory holds in any form ends this entry's search for it there
    // (a directory cannot be opened, and the search moves on to the later entries).
    std::set<std::string> taken;
    bool found = false;
    if (kind == FILETYPE_ANY) {
        found = ListDisk(BaseDir2(), directory, view, taken);
        if (strcmp(BaseDir1(), BaseDir2()) != 0) found = ListDisk(BaseDir1(), directory, view, taken) || found;
    } else if (kind != FILETYPE_PACKED) {
        return false;
    }
    std::string prefix = directory.empty() ? directory : directory + "/";
    std::vector<PackageChild> children;
    m_package->ListChildren(directory.c_str(), children);
    for (const PackageChild& child : children) {
        if ((prefix + child.name).size() >= kMaxPath) continue;
        found = true;
        if (child.isDirectory)
            view.OfferDirectory(child.name, ZKSTORE_PACKAGE);
        else if (!taken.count(child.name))
            view.OfferFile(child.name, child.size, ZKSTORE_PACKAGE);
    }
    return found;
}

int CZkFile::ReadBlocks(CZkPackedFileHandle* handle, unsigned char* buffer, uint32_t count) {
    // The package reads its data file under its own lock and inflates outside it; nothing
    // here is shared with other handles, so reads through one entry need not wait for
    // each other.
    const char* name = handle->name.c_str();
    CUncompBlockInfo located;
    const PackageEntry* entry = m_package->FindEntry(name);
    if (!entry || m_package->LocateBlock(*entry, handle->position, located) != ZKPRESULT_OK) return -1;
    CUncompBlockInfo& cache = handle->blockCache;
    uint32_t copied = 0;
    int next = located.blockIndex;
    if (cache.blockIndex == located.blockIndex) {
        copied = CopyFromCache(handle, buffer, count);
        if (copied == count) return static_cast<int>(count);
        ++next;
    }
    // The cache changes only by a successful ReadBlock, so it never describes a block
    // whose bytes it does not hold (a failed read leaves the previous block intact).
    for (; next < located.blockCount; ++next) {
        if (m_package->ReadBlock(name, *entry, next, cache) != ZKPRESULT_OK) return -1;
        copied += CopyFromCache(handle, buffer + copied, count - copied);
        if (copied == count) return static_cast<int>(count);
    }
    return -1;
}

ZKPRESULT CZkFile::CloseFile(CZkFileHandle* handle) {
    // Mostly the thread that opened the handle closes it: its shard is looked in first.
    unsigned first = ThisThreadsShard(kHandleShards);
    for (unsigned i = 0; i < kHandleShards; ++i) {
        HandleShard& shard = m_shards[(first + i) % kHandleShards];
        decltype(shard.handles)::node_type node;
        {
            CMyLock lock(shard.lock);
            node = shard.handles.extract(reinterpret_cast<uintptr_t>(handle));
        }
        // Out of the table, the handle is this thread's alone: freed without the lock.
        if (node) {
            delete node.mapped();
            break;
        }
    }
    return ZKPRESULT_OK;
}

void CZkFile::CloseAll() {
    for (HandleShard& shard : m_shards) {
        CMyLock lock(shard.lock);
        for (auto& entry : shard.handles) {
            if (m_onDrop) m_onDrop(m_dropContext, entry.second);
            delete entry.second;
        }
        shard.handles.clear();
    }
}
