// A small reader around a stdio stream (closed at the end only when owned).
#ifndef ZK_PACKAGE_CFILEHELPER_H
#define ZK_PACKAGE_CFILEHELPER_H

#include <cstddef>
#include <cstdio>
#include <string>

class CFileHelper {
public:
    CFileHelper(FILE* stream, bool ownsStream) : m_stream(stream), m_owns(ownsStream) {}
    ~CFileHelper();
    CFileHelper(const CFileHelper&) = delete;
    CFileHelper& operator=(const CFileHelper&) = delete;

    // One length byte, then that many bytes. False for a length of 0 (no name is empty)
    // or when the stream ends first.
    bool ReadString(std::string& out);
    // Raw bytes; returns the number read.
    size_t ReadBytes(void* buffer, size_t size);

private:
    FILE* m_stream;
    char m_buffer[1024];
    bool m_owns;
};

#endif
