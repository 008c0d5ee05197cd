// The pool of open pack-file streams: one descriptor per key, at most about 100 streams open;
// the oldest idle stream is closed when a new one would exceed the limit.
#ifndef ZK_PAK_FILEDESCRIPTORMGR_H
#define ZK_PAK_FILEDESCRIPTORMGR_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>

#include "ZkPackage.h"
#include "common/CMyCs.h"

struct FileDesc {
    explicit FileDesc(uint32_t k) : key(k) {}
    const uint32_t key;
    // Guards the two fields below (a leaf, taken after the manager's lock when both are held):
    // a bind of an open stream and an unbind take this lock alone.
    CMyCs lock;
    FILE* stream = nullptr;  // opened with "rb"; null while the file is closed
    int32_t useCount = 0;    // binds not yet unbound since the stream was last opened
};

class FileDescriptorMgr : public IFileDescriptorMgr {
public:
    FileDescriptorMgr() = default;
    FileDescriptorMgr(const FileDescriptorMgr&) = delete;
    FileDescriptorMgr& operator=(const FileDescriptorMgr&) = delete;
    // Closes every stream and frees every descriptor.
    ~FileDescriptorMgr() override;

    FileDesc* BindReadFileDesc(const char* path, uint32_t key) override;
    FILE* GetDescFile(FileDesc* desc) override;
    void UnbindReadFileDesc(FileDesc* desc) override;
    void CloseFileDesc(uint32_t key) override;

    // Writes the four counters to the debug log.
    void DumpStatus();

private:
    // A use more of a descriptor whose stream is open; false when it is closed.
    static bool BindIfOpen(FileDesc* desc);
    // Closes the stream of a descriptor nobody uses; false (and nothing done) when in use.
    static bool CloseIfIdle(FileDesc* desc);

    // Guards everything below but the two atomic counters and the recent table; a
    // descriptor's stream and use count change under its own lock, and under this one too
    // wherever a stream is opened or closed. GetDescFile alone reads a stream under neither,
    // between a bind and its unbind (the use count keeps the stream).
    CMyCs m_lock;
    // The descriptor last bound for each key % kRecent: binds of a stream still open find it
    // here without m_lock (descriptors live as long as the manager; the key is checked).
    static constexpr uint32_t kRecent = 64;
    std::atomic<FileDesc*> m_recent[kRecent] = {};
    std::deque<FileDesc*> m_openQueue ZK_GUARDED_BY(m_lock);  // opened streams, oldest opening in front
    std::map<uint32_t, FileDesc*> m_descriptors ZK_GUARDED_BY(m_lock);  // every key ever bound (owned)
    uint32_t m_openLimit = 100;
    uint32_t m_closeCount ZK_GUARDED_BY(m_lock) = 0;    // streams closed by eviction
    uint32_t m_openCount ZK_GUARDED_BY(m_lock) = 0;     // streams opened
    std::atomic<uint32_t> m_getCount{0};      // calls of BindReadFileDesc
    std::atomic<uint32_t> m_releaseCount{0};  // calls of UnbindReadFileDesc with a descriptor
};

#endif
