// Hands out runs of fixed-size records from large chunks; frees them only all at once.
#ifndef ZK_PACKAGE_CMYBUFFERMANAGE_H
#define ZK_PACKAGE_CMYBUFFERMANAGE_H

#include <vector>

class CMyBufferManage {
public:
    CMyBufferManage(int recordSize, int recordsPerChunk);
    ~CMyBufferManage();
    CMyBufferManage(const CMyBufferManage&) = delete;
    CMyBufferManage& operator=(const CMyBufferManage&) = delete;

    // A run of count records (null for count <= 0 or when memory runs out). A run longer
    // than a chunk gets storage of its own.
    void* Alloc(int count);
    void FreeAll();

private:
    int m_recordSize;
    int m_recordsPerChunk;
    std::vector<unsigned char*> m_full;
    int m_used = 0;
    unsigned char* m_current = nullptr;
};

#endif
