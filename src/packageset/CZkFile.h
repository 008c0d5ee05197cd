// One entry of the package set: a package opened read-only, the loose files under the two
// base directories, and every file handle opened through it.
#ifndef ZK_PACKAGESET_CZKFILE_H
#define ZK_PACKAGESET_CZKFILE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/CRefString.h"
#include "packageset/CZkFileHandle.h"
#include "packageset/CZkPackedFileHandle.h"

class CZkPackage;

// Told about each handle that an entry destroys on its own (when the entry is closed), so
// that whoever handed the handle out can forget it.
using HandleDropFn = void (*)(void* context, void* handle);

class CZkFile {
public:
    static constexpr uint32_t kDefaultPriority = 0xFFFF0000u;

    explicit CZkFile(HandleDropFn onDrop = nullptr, void* dropContext = nullptr);
    CZkFile(const CZkFile&) = delete;
    CZkFile& operator=(const CZkFile&) = delete;
    // Destroys the package object, then every handle still open.
    virtual ~CZkFile();

    // Makes this entry the package name (normalised); always ZKPRESULT_OK, since an entry
    // whose package is missing still serves loose files.
    ZKPRESULT Open(const char* name);
    bool Check(const char* name, FILETYPE kind, const char* diskPath, unsigned long* size);
    ZKPRESULT OpenFile(const char* name, void*& handle, FILETYPE kind);
    ZKPRESULT Dump(const char* name, void*& buffer, unsigned long& size, FILETYPE kind);
    // Adds what this entry would answer in directory (normalised, "" for the top) to view,
    // looking where OpenFile with the same kind looks; whether the directory is there.
    bool ListDirectory(const std::string& directory, class ViewListing& view, FILETYPE kind);
    // A member's next count bytes, block by block: -1 for a request larger than the whole
    // length, wherever the position, and for one that runs past the end. Inline up to the
    // copy out of the cached block, where most small reads end.
    int Read(CZkPackedFileHandle* handle, void* buffer, unsigned long count) {
        // Refused against the whole length, not what is left after the position.
        if (count > handle->length) return -1;
        // A read that lies wholly inside the cached block, past the block's first byte (which
        // belongs to the block before when it has one), is the block LocateBlock would find:
        // it is copied without the lookup.
        const CUncompBlockInfo& cached = handle->blockCache;
        uint32_t offset = handle->position - cached.start;
        if (cached.data && cached.blockIndex >= 0 && handle->position >= cached.start &&
            (offset > 0 || cached.blockIndex == 0) && offset < cached.size && count <= cached.size - offset) {
            memcpy(buffer, cached.data + offset, count);
            handle->position += static_cast<uint32_t>(count);
            return static_cast<int>(count);
        }
        return ReadBlocks(handle, static_cast<unsigned char*>(buffer), static_cast<uint32_t>(count));
    }
    // Takes a handle this entry made (loose or packed) out of its table and destroys it.
    // Each takes the lock of one shard of the handle table at a time (the run-time lock
    // check sees them; the declarations cannot name a shard chosen by the thread).
    ZKPRESULT CloseFile(CZkFileHandle* handle);
    void CloseAll();

    const CRefString& Name() const { return m_name; }
    uint32_t Priority() const { return m_priority; }
    void SetPriority(uint32_t priority) { m_priority = priority; }
    // The package object (tests look at its blocks).
    CZkPackage* Package() { return m_package; }

    // The entry name of a package name: the name cut before its last '.'.
    static CRefString EntryName(const char* name);

private:
    enum DiskOpen { DISK_OPENED, DISK_ABSENT, DISK_UNOPENABLE };
    // Looks for a loose file at path and opens it: its stream and size, or why not.
    DiskOpen OpenDisk(const char* name, const char* path, FILE** stream, unsigned long* size);
    // Loose files and directories of directory under base; names already in taken (held by
    // an earlier base directory) are not offered as files; every name found joins taken.
    static bool ListDisk(const char* base, const std::string& directory, ViewListing& view,
                         std::set<std::string>& taken);
    // The rest of Read: the blocks that hold the request, through the package.
    int ReadBlocks(CZkPackedFileHandle* handle, unsigned char* buffer, uint32_t count);
    ZKPRESULT DumpFromDisk(const char* diskPath, void*& buffer, unsigned long& size);
    ZKPRESULT DumpFromPackage(const char* name, void*& buffer, unsigned long& size);

    CZkPackage* m_package;
    CRefString m_name;
    uint32_t m_priority = kDefaultPriority;
    // The handle table, in shards: a thread links the handles it opens into the shard it was
    // given (threads are given shards in turn), so that threads opening and closing files of
    // one package do not wait for each other. Each shard's lock guards its part of the table
    // only. Packed reads take none: a read touches nothing of the entry but its package,
    // which reads its data file by position and inflates without a lock, and a handle is
    // used by one thread at a time.
    static constexpr unsigned kHandleShards = 8;
    struct alignas(64) HandleShard {  // a cache line each: shards of two threads share none
        CMyCs lock{LockRank::kPackageEntry};
        std::map<uintptr_t, CZkFileHandle*> handles ZK_GUARDED_BY(lock);
    };
    HandleShard m_shards[kHandleShards];
    HandleDropFn m_onDrop;
    void* m_dropContext;
};

#endif
