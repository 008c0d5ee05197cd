// The pool of open pack-file streams: one descriptor per key, at most about 100 streams open;
// the oldest idle stream is closed when a new one would exceed the limit.
#ifndef ZK_PAK_FILEDESCRIPTORMGR_H
#define ZK_PAK_FILEDESCRIPTORMGR_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>

#include "ZkPackage.h"
#include "common/CMyCs.h"

struct FileDesc {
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
    // Guards everything below and the fields of every descriptor; GetDescFile alone reads a
    // descriptor without it, between a bind and its unbind (the use count keeps the stream).
    CMyCs m_lock;
    std::deque<FileDesc*> m_openQueue ZK_GUARDED_BY(m_lock);  // opened streams, oldest opening in front
    std::map<uint32_t, FileDesc*> m_descriptors ZK_GUARDED_BY(m_lock);  // every key ever bound (owned)
    uint32_t m_openLimit = 100;
    uint32_t m_closeCount ZK_GUARDED_BY(m_lock) = 0;    // streams closed by eviction
    uint32_t m_openCount ZK_GUARDED_BY(m_lock) = 0;     // streams opened
    uint32_t m_getCount ZK_GUARDED_BY(m_lock) = 0;      // calls of BindReadFileDesc
    uint32_t m_releaseCount ZK_GUARDED_BY(m_lock) = 0;  // calls of UnbindReadFileDesc with a descriptor
};

#endif
