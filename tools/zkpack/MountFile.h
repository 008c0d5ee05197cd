// One file opened through zkpack mount, read through the file API. A file of more than one
// chunk (2 MiB, a package block) is read a chunk at a time by a thread of its own, which
// reads the next chunk while the kernel copies out the one before: inflating a block then
// overlaps the round trips through the kernel instead of adding to them.
#ifndef ZKPACK_MOUNTFILE_H
#define ZKPACK_MOUNTFILE_H

#include <climits>
#include <cstddef>
#include <thread>
#include <vector>

#include "ToolMutex.h"

class MountFile {
public:
    // handle: opened with ZkFOpen; the object owns it from now on.
    explicit MountFile(void* handle);
    ~MountFile();  // stops the reading thread and closes the handle
    MountFile(const MountFile&) = delete;
    MountFile& operator=(const MountFile&) = delete;

    unsigned long Length() const { return m_length; }
    // Up to size bytes at offset into out (none past the end): the bytes copied, or -1 when
    // the library refuses to read some of them.
    long Read(char* out, size_t size, unsigned long offset) ZK_EXCLUDES(m_serving, m_lock);

private:
    static constexpr unsigned long kNone = ULONG_MAX;
    struct Chunk {
        unsigned long index = kNone;
        bool ok = false;
        std::vector<char> bytes;
    };

    // Seeks and reads into out: the bytes of the file at offset, count of them.
    bool ReadAt(std::vector<char>& out, unsigned long offset, unsigned long count);
    long ReadDirect(char* out, size_t size, unsigned long offset) ZK_EXCLUDES(m_lock);
    long ReadChunked(char* out, size_t size, unsigned long offset) ZK_EXCLUDES(m_lock);
    void ReadAhead() ZK_EXCLUDES(m_lock);

    void* const m_handle;
    const unsigned long m_length;
    unsigned long m_position = 0;  // the handle's position; kNone when unknown

    // One request at a time (the kernel may send several for one open file, on several
    // threads): the exchange with m_reader below serves one reader.
    ToolMutex m_serving ZK_ACQUIRED_BEFORE(m_lock);
    // Files of one chunk or less: the handle (and m_position) is used under m_lock by the
    // request's thread. Longer files: only m_reader uses the handle and m_spare; the fields
    // below are guarded by m_lock, and m_changed announces every change of them.
    ToolMutex m_lock;
    ToolCondition m_changed;
    Chunk m_current ZK_GUARDED_BY(m_lock);                 // the chunk the requests are served from
    Chunk m_ahead ZK_GUARDED_BY(m_lock);                   // the chunk m_reader read last
    unsigned long m_wanted ZK_GUARDED_BY(m_lock) = kNone;  // the chunk m_reader is to read next
    unsigned long m_reading ZK_GUARDED_BY(m_lock) = kNone; // the chunk m_reader is reading
    bool m_stop ZK_GUARDED_BY(m_lock) = false;
    std::vector<char> m_spare;  // m_reader's buffer, exchanged with m_ahead's under m_lock
    std::thread m_reader;
};

#endif
