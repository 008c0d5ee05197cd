// A small sequential reader around a file object (closed at the end only when owned): it
// keeps its own position, and reads ahead in large positional reads so that small reads do
// not cost one system call each.
#ifndef ZK_PACKAGE_CFILEHELPER_H
#define ZK_PACKAGE_CFILEHELPER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/platform_files.h"

class CFileHelper {
public:
    // Reads from start on.
    CFileHelper(zkplat::ReadOnlyFile* file, bool ownsFile, uint64_t start = 0)
        : m_file(file), m_owns(ownsFile), m_offset(start) {}
    ~CFileHelper();
    CFileHelper(const CFileHelper&) = delete;
    CFileHelper& operator=(const CFileHelper&) = delete;

    // One length byte, then that many bytes. False for a length of 0 (no name is empty)
    // or when the file ends first.
    bool ReadString(std::string& out);
    // Raw bytes; returns the number read (fewer only at the end of the file or after a
    // failed read, after which nothing more is read).
    size_t ReadBytes(void* buffer, size_t size);
    zkplat::ReadOnlyFile* File() const { return m_file; }
    // The offset in the file of the next byte ReadBytes delivers.
    uint64_t Position() const { return m_offset - (m_filled - m_next); }

private:
    static constexpr size_t kAhead = 64 * 1024;

    zkplat::ReadOnlyFile* m_file;
    char m_buffer[1024];
    bool m_owns;
    uint64_t m_offset = 0;  // of the first byte not yet read from the file
    std::unique_ptr<unsigned char[]> m_ahead;  // bytes read ahead, from m_next to m_filled
    size_t m_next = 0;
    size_t m_filled = 0;
    bool m_ended = false;   // a read came back short
};

#endif
