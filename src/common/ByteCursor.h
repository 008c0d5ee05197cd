// Walks bytes read from a file front to back: every read of the formats' records goes
// through it, and none goes past the bytes really there. A read that would fails and leaves
// the cursor where it was.
#ifndef ZK_COMMON_BYTECURSOR_H
#define ZK_COMMON_BYTECURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/LittleEndian.h"

class ByteCursor {
public:
    ByteCursor(const unsigned char* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // The next count bytes, or null when fewer are left.
    const unsigned char* Take(size_t count) {
        if (m_size - m_at < count) return nullptr;
        const unsigned char* p = m_bytes + m_at;
        m_at += count;
        return p;
    }
    bool U8(uint8_t& value) {
        const unsigned char* p = Take(1);
        if (p) value = *p;
        return p != nullptr;
    }
    bool U16(uint16_t& value) {
        const unsigned char* p = Take(2);
        if (p) value = GetU16(p);
        return p != nullptr;
    }
    bool U32(uint32_t& value) {
        const unsigned char* p = Take(4);
        if (p) value = GetU32(p);
        return p != nullptr;
    }
    bool Bytes(void* out, size_t count) {
        const unsigned char* p = Take(count);
        if (p && count) memcpy(out, p, count);
        return p != nullptr;
    }
    // A string ended by a zero byte (which is passed over); false when no zero follows.
    bool CString(const char*& text) {
        const void* zero = memchr(m_bytes + m_at, 0, m_size - m_at);
        if (!zero) return false;
        text = reinterpret_cast<const char*>(m_bytes + m_at);
        m_at = static_cast<size_t>(static_cast<const unsigned char*>(zero) - m_bytes) + 1;
        return true;
    }

    size_t At() const { return m_at; }
    size_t Left() const { return m_size - m_at; }

private:
    const unsigned char* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

#endif
