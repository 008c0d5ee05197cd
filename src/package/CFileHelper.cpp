#include "package/CFileHelper.h"

#include "common/platform.h"

CFileHelper::~CFileHelper() {
    if (m_owns && m_stream) zkplat::FileClose(m_stream);
}

bool CFileHelper::ReadString(std::string& out) {
    unsigned char length = 0;
    if (ReadBytes(&length, 1) != 1 || length == 0) return false;
    if (ReadBytes(m_buffer, length) != length) return false;
    m_buffer[length] = '\0';
    out.assign(m_buffer, length);
    return true;
}

size_t CFileHelper::ReadBytes(void* buffer, size_t size) {
    if (!m_stream || size == 0) return 0;
    return zkplat::FileRead(buffer, 1, size, m_stream);
}
