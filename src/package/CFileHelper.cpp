/*
 * Delivers a file's bytes in order, small requests from a 64 KB buffer and large ones directly.
 * m_offset runs ahead of the caller by whatever is still buffered; one short read ends all further
 * file reads.
 */
#include "package/CFileHelper.h"

#include <cstring>
#include <new>

CFileHelper::~CFileHelper() {
    if (m_owns) delete m_file;
}

// On false the bytes read so far are consumed, though out is unchanged.
bool CFileHelper::ReadString(std::string& out) {
    unsigned char length = 0;
    if (ReadBytes(&length, 1) != 1 || length == 0) return false;
    if (ReadBytes(m_buffer, length) != length) return false;
    m_buffer[length] = '\0';
    out.assign(m_buffer, length);
    return true;
}

size_t CFileHelper::ReadBytes(void* buffer, size_t size) {
    if (!m_file || size == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (m_next < m_filled) {
            size_t take = m_filled - m_next < size - done ? m_filled - m_next : size - done;
            memcpy(out + done, m_ahead.get() + m_next, take);
            m_next += take;
            done += take;
            continue;
        }
        if (m_ended) break;
        size_t want = size - done;
        // The buffer is drained by now, so order holds: with 100 bytes buffered, a request for
        // 70000 copies those and reads 69900 here.
        if (want >= kAhead) {  // a large read goes to the caller's buffer directly
            size_t got = m_file->ReadAt(out + done, want, m_offset);
            m_offset += got;
            done += got;
            if (got < want) m_ended = true;
            break;
        }
        if (!m_ahead) m_ahead.reset(new (std::nothrow) unsigned char[kAhead]);
        if (!m_ahead) {
            m_ended = true;
            break;
        }
        m_next = 0;
        m_filled = m_file->ReadAt(m_ahead.get(), kAhead, m_offset);
        m_offset += m_filled;
        // Bytes already buffered are still delivered.
        if (m_filled < kAhead) m_ended = true;
    }
    return done;
}
