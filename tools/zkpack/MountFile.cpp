#include "MountFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZkPackage.h"

namespace {
// The size of a package block: a chunk is one block's inflation.
const unsigned long kChunk = 2ul << 20;
}  // namespace

MountFile::MountFile(void* handle) : m_handle(handle), m_length(ZkFGetLen(handle)) {
    if (m_length > kChunk) m_reader = std::thread([this] { ReadAhead(); });
}

MountFile::~MountFile() {
    if (m_reader.joinable()) {
        {
            ToolLock hold(m_lock);
            m_stop = true;
        }
        m_changed.NotifyAll();
        m_reader.join();
    }
    ZkFClose(m_handle);
}

bool MountFile::ReadAt(std::vector<char>& out, unsigned long offset, unsigned long count) {
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (offset != m_position) {
        m_position = kNone;
        if (offset > INT_MAX || !ZkFSeek(m_handle, static_cast<int>(offset), ZKSEEKMODE_SET)) return false;
        m_position = offset;
    }
    int got = count ? ZKFRead(out.data(), 1, count, m_handle) : 0;
    if (got < 0 || static_cast<unsigned long>(got) != count) {
        m_position = kNone;  // wherever the failed read left it
        return false;
    }
    m_position += count;
    return true;
}

long MountFile::Read(char* out, size_t size, unsigned long offset) {
    if (offset >= m_length) return 0;
    ToolLock one(m_serving);
    // Never past the end: a packed member refuses a read that runs beyond it.
    size = static_cast<size_t>(std::min<unsigned long>(size, m_length - offset));
    return m_length > kChunk ? ReadChunked(out, size, offset) : ReadDirect(out, size, offset);
}

long MountFile::ReadDirect(char* out, size_t size, unsigned long offset) {
    ToolLock hold(m_lock);
    if (!ReadAt(m_current.bytes, offset, size)) return -1;
    memcpy(out, m_current.bytes.data(), size);
    return static_cast<long>(size);
}

long MountFile::ReadChunked(char* out, size_t size, unsigned long offset) {
    ToolLock hold(m_lock);
    size_t copied = 0;
    while (copied < size) {
        unsigned long index = offset / kChunk;
        if (m_current.index != index) {
            bool inOrder = m_current.index == kNone ? index == 0 : index == m_current.index + 1;
            if (m_ahead.index != index) {
                if (m_reading != index) {  // not already being read ahead
                    m_wanted = index;
                    m_changed.NotifyAll();
                }
                while (m_ahead.index != index) m_changed.Wait(m_lock);
            }
            std::swap(m_current, m_ahead);
            m_ahead.index = kNone;
            // The whole request fails: a short answer would read as the end of the file.
            if (!m_current.ok) {
                m_current.index = kNone;  // asked again, it is read again
                return -1;
            }
            // Reads in order: the next chunk is read while this one is copied out.
            if (inOrder && (index + 1) * kChunk < m_length) {
                m_wanted = index + 1;
                m_changed.NotifyAll();
            }
        }
        unsigned long within = offset - index * kChunk;
        size_t count = std::min<size_t>(size - copied, m_current.bytes.size() - within);
        memcpy(out + copied, m_current.bytes.data() + within, count);
        copied += count;
        offset += count;
    }
    return static_cast<long>(copied);
}

void MountFile::ReadAhead() {
    m_lock.Lock();
    for (;;) {
        while (!m_stop && m_wanted == kNone) m_changed.Wait(m_lock);
        if (m_stop) break;
        unsigned long index = m_wanted;
        m_wanted = kNone;
        m_reading = index;
        m_lock.Unlock();
        unsigned long offset = index * kChunk;
        bool ok = ReadAt(m_spare, offset, std::min(kChunk, m_length - offset));
        m_lock.Lock();
        std::swap(m_spare, m_ahead.bytes);
        m_ahead.index = index;
        m_ahead.ok = ok;
        m_reading = kNone;
        m_changed.NotifyAll();
    }
    m_lock.Unlock();
}
