#include "package/CFileHelper.h"

#include "common/platform.h"

CFileHelper::~CFileHelper() {
    if (m_owns && m_stream) zkplat::FileClose(m_stream);
}

size_t CFileHelper::ReadBytes(void* buffer, size_t size) {
    if (!m_stream || size == 0) return 0;
    return zkplat::FileRead(buffer, 1, size, m_stream);
}
