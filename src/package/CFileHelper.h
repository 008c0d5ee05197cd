// A small reader around a stdio stream (closed at the end only when owned).
#ifndef ZK_PACKAGE_CFILEHELPER_H
#define ZK_PACKAGE_CFILEHELPER_H

#include <cstddef>
#include <cstdio>

class CFileHelper {
public:
    CFileHelper(FILE* stream, bool ownsStream) : m_stream(stream), m_owns(ownsStream) {}
    ~CFileHelper();
    CFileHelper(const CFileHelper&) = delete;
    CFileHelper& operator=(const CFileHelper&) = delete;

    // Raw bytes; returns the number read.
    size_t ReadBytes(void* buffer, size_t size);

private:
    FILE* m_stream;
    bool m_owns;
};

#endif
