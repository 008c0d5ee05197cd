// The pool of open pack-file streams: one descriptor per pack path, at most about 100 streams
// open; the oldest idle stream is closed when a new one would exceed the limit.
#ifndef ZK_PAK_FILEDESCRIPTORMGR_H
#define ZK_PAK_FILEDESCRIPTORMGR_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "datapack/CDataPack.h"
#include "datapack/PackFilePool.h"

struct FileDesc {
    FileDesc(uint32_t k, const char* p) : key(k), path(p) {}
    const uint32_t key;
    // The pack file the stream reads: keys are 31-bit hashes, so two paths may share one
    // and a descriptor answers only the path it was made for.
    const std::string path;
    // Guards the fields below (a leaf, taken after the manager's lock when both are held):
    // a bind of an open stream and an unbind take this lock alone.
    CMyCs lock{LockRank::kDescriptor};
    // Opened with "rb"; null while the file is closed. Read without the lock only between a
    // bind and its unbind (GetDescFile), which keep it open.
    FILE* stream ZK_GUARDED_BY(lock) = nullptr;
    int32_t useCount ZK_GUARDED_BY(lock) = 0;  // binds not yet unbound since the stream was last opened
    // Closed while bound: no bind takes the stream again, and the last unbind closes it.
    bool closeWhenIdle ZK_GUARDED_BY(lock) = false;
};

class FileDescriptorMgr : public PackFilePool {
public:
    FileDescriptorMgr() = default;
    FileDescriptorMgr(const FileDescriptorMgr&) = delete;
    FileDescriptorMgr& operator=(const FileDescriptorMgr&) = delete;
    // Closes every stream and frees every descriptor.
    ~FileDescriptorMgr() override;

    FileDesc* BindReadFileDesc(const char* path, uint32_t key) override ZK_EXCLUDES(m_lock);
    FILE* GetDescFile(FileDesc* desc) override;
    // Ends one use; the stream stays open, unless it was closed while bound or the pool
    // holds more than its limit and this made the front idle.
    void UnbindReadFileDesc(FileDesc* desc) override ZK_EXCLUDES(m_lock);
    // Closes the streams of every path bound under key: an idle one now, one still bound
    // at its last unbind (a read never loses its stream).
    void CloseFileDesc(uint32_t key) override ZK_EXCLUDES(m_lock);
    // The same for the one path bound under key.
    void CloseFileDesc(const char* path, uint32_t key) override ZK_EXCLUDES(m_lock);

    // Writes the four counters to the debug log.
    void DumpStatus() ZK_EXCLUDES(m_lock);

private:
    using Descriptors = std::multimap<uint32_t, FileDesc*>;
    // A use more of a descriptor whose stream is open and not closing; false otherwise.
    static bool BindIfOpen(FileDesc* desc) ZK_EXCLUDES(desc->lock);
    // Closes the stream of a descriptor nobody uses; false (and nothing done) when in use.
    static bool CloseIfIdle(FileDesc* desc) ZK_EXCLUDES(desc->lock);
    // The descriptor of path under key whose stream is open (and not closing), else one
    // whose stream is closed, to open again; null when there is neither.
    FileDesc* FindForPath(const char* path, uint32_t key) ZK_REQUIRES(m_lock);
    // Closes desc's stream (at its last unbind if bound) and takes it out of the queue.
    void Close(FileDesc* desc) ZK_REQUIRES(m_lock) ZK_EXCLUDES(desc->lock);
    // Closes idle streams at the front of the queue until it holds the limit again.
    void ShrinkToLimit() ZK_EXCLUDES(m_lock);
    void NoteQueueSize() ZK_REQUIRES(m_lock);

    // Guards everything below but the atomic fields and the recent table; a descriptor's
    // stream and use count change under its own lock, and under this one too wherever a
    // stream is opened or closed by the pool. GetDescFile alone reads a stream under neither,
    // between a bind and its unbind (the use count keeps the stream).
    CMyCs m_lock ZK_ACQUIRED_AFTER(CDataPack::m_lock)
        ZK_ACQUIRED_BEFORE(FileDesc::lock){LockRank::kDescriptorPool};
    // The descriptor last bound for each key % kRecent: binds of a stream still open find it
    // here without m_lock (descriptors live as long as the manager; key and path are checked).
    static constexpr uint32_t kRecent = 64;
    std::atomic<FileDesc*> m_recent[kRecent] = {};
    std::deque<FileDesc*> m_openQueue ZK_GUARDED_BY(m_lock);  // opened streams, oldest opening in front
    // Every path ever bound (owned), by key; a key has more than one entry only where paths
    // share it.
    Descriptors m_descriptors ZK_GUARDED_BY(m_lock);
    uint32_t m_openLimit = 100;
    // The queue holds more than the limit (written under m_lock): an unbind that leaves its
    // descriptor idle then closes idle streams at the front.
    std::atomic<bool> m_overLimit{false};
    uint32_t m_closeCount ZK_GUARDED_BY(m_lock) = 0;    // streams closed by eviction
    uint32_t m_openCount ZK_GUARDED_BY(m_lock) = 0;     // streams opened
    std::atomic<uint32_t> m_getCount{0};      // calls of BindReadFileDesc
    std::atomic<uint32_t> m_releaseCount{0};  // calls of UnbindReadFileDesc with a descriptor
};

#endif
