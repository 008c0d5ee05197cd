// The pool of open pack files: one descriptor per pack path, at most about 100 files open;
// the oldest idle file is closed when a new one would exceed the limit.
#ifndef ZK_PAK_FILEDESCRIPTORMGR_H
#define ZK_PAK_FILEDESCRIPTORMGR_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/platform_files.h"
#include "datapack/CDataPack.h"
#include "datapack/PackFilePool.h"

struct FileDesc {
    FileDesc(uint32_t k, const char* p) : key(k), path(p) {}
    const uint32_t key;
    // The pack file the descriptor reads: keys are 31-bit hashes, so two paths may share one
    // and a descriptor answers only the path it was made for.
    const std::string path;
    // Guards the fields below (a leaf, taken after the manager's lock when both are held):
    // a bind of an open file and an unbind take this lock alone.
    CMyCs lock{LockRank::kDescriptor};
    // Open to be read by position; null while the file is closed. Read without the lock
    // only between a bind and its unbind (GetDescReader, GetDescFile), which keep it open.
    std::unique_ptr<zkplat::ReadOnlyFile> file ZK_GUARDED_BY(lock);
    // The stdio stream GetDescFile hands out, opened at its first call after the file was
    // opened and closed with the file; null until then.
    FILE* stream ZK_GUARDED_BY(lock) = nullptr;
    int32_t useCount ZK_GUARDED_BY(lock) = 0;  // binds not yet unbound since the file was last opened
    // Closed while bound: no bind takes the file again, and the last unbind closes it.
    bool closeWhenIdle ZK_GUARDED_BY(lock) = false;
};

class FileDescriptorMgr : public PackFilePool {
public:
    FileDescriptorMgr() = default;
    FileDescriptorMgr(const FileDescriptorMgr&) = delete;
    FileDescriptorMgr& operator=(const FileDescriptorMgr&) = delete;
    // Closes every file and frees every descriptor.
    ~FileDescriptorMgr() override;

    FileDesc* BindReadFileDesc(const char* path, uint32_t key) override ZK_EXCLUDES(m_lock);
    // The descriptor's file, which the library's reads use; null for a null descriptor.
    zkplat::ReadOnlyFile* GetDescReader(FileDesc* desc) override;
    // The same file as a stdio stream, for a host that reads through the interface.
    FILE* GetDescFile(FileDesc* desc) override;
    // Ends one use; the file stays open, unless it was closed while bound or the pool
    // holds more than its limit and this made the front idle.
    void UnbindReadFileDesc(FileDesc* desc) override ZK_EXCLUDES(m_lock);
    // Closes the files of every path bound under key: an idle one now, one still bound
    // at its last unbind (a read never loses its file).
    void CloseFileDesc(uint32_t key) override ZK_EXCLUDES(m_lock);
    // The same for the one path bound under key.
    void CloseFileDesc(const char* path, uint32_t key) override ZK_EXCLUDES(m_lock);

    // Writes the four counters to the debug log.
    void DumpStatus() ZK_EXCLUDES(m_lock);

private:
    using Descriptors = std::multimap<uint32_t, FileDesc*>;
    // A use more of a descriptor whose file is open and not closing; false otherwise.
    static bool BindIfOpen(FileDesc* desc) ZK_EXCLUDES(desc->lock);
    // Closes the file of a descriptor nobody uses; false (and nothing done) when in use.
    static bool CloseIfIdle(FileDesc* desc) ZK_EXCLUDES(desc->lock);
    // The descriptor of path under key whose file is open (and not closing), else one
    // whose file is closed, to open again; null when there is neither.
    FileDesc* FindForPath(const char* path, uint32_t key) ZK_REQUIRES(m_lock);
    // Closes desc's file (at its last unbind if bound) and takes it out of the queue.
    void Close(FileDesc* desc) ZK_REQUIRES(m_lock) ZK_EXCLUDES(desc->lock);
    // Closes idle files at the front of the queue until it holds the limit again.
    void ShrinkToLimit() ZK_EXCLUDES(m_lock);
    void NoteQueueSize() ZK_REQUIRES(m_lock);

    // Guards everything below but the atomic fields and the recent table; a descriptor's
    // file and use count change under its own lock, and under this one too wherever a
    // file is opened or closed by the pool. GetDescReader alone reads a file under neither,
    // between a bind and its unbind (the use count keeps the file).
    CMyCs m_lock ZK_ACQUIRED_AFTER(CDataPack::m_lock)
        ZK_ACQUIRED_BEFORE(FileDesc::lock){LockRank::kDescriptorPool};
    // The descriptor last bound for each key % kRecent: binds of a file still open find it
    // here without m_lock (descriptors live as long as the manager; key and path are checked).
    static constexpr uint32_t kRecent = 64;
    std::atomic<FileDesc*> m_recent[kRecent] = {};
    std::deque<FileDesc*> m_openQueue ZK_GUARDED_BY(m_lock);  // opened files, oldest opening in front
    // Every path ever bound (owned), by key; a key has more than one entry only where paths
    // share it.
    Descriptors m_descriptors ZK_GUARDED_BY(m_lock);
    uint32_t m_openLimit = 100;
    // The queue holds more than the limit (written under m_lock): an unbind that leaves its
    // descriptor idle then closes idle files at the front.
    std::atomic<bool> m_overLimit{false};
    uint32_t m_closeCount ZK_GUARDED_BY(m_lock) = 0;    // files closed by eviction
    uint32_t m_openCount ZK_GUARDED_BY(m_lock) = 0;     // files opened
    std::atomic<uint32_t> m_getCount{0};      // calls of BindReadFileDesc
    std::atomic<uint32_t> m_releaseCount{0};  // calls of UnbindReadFileDesc with a descriptor
};

#endif
