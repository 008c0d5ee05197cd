/*
 * Cuts runs of zeroed records from the current chunk, opening a new chunk when a run does not fit.
 * Pointers stay valid until FreeAll, after which Alloc can start afresh.
 */
#include "package/CMyBufferManage.h"

#include <cstdlib>

CMyBufferManage::CMyBufferManage(int recordSize, int recordsPerChunk)
    : m_recordSize(recordSize), m_recordsPerChunk(recordsPerChunk) {}

CMyBufferManage::~CMyBufferManage() { FreeAll(); }

void* CMyBufferManage::Alloc(int count) {
    if (count <= 0) return nullptr;
    if (count > m_recordsPerChunk) {
        // Kept with the full chunks so that FreeAll releases it; the current chunk stays.
        auto* own = static_cast<unsigned char*>(calloc(count, m_recordSize));
        if (own) m_full.push_back(own);
        return own;
    }
    // Room must exceed count: with 1000 per chunk and 990 used, 9 fit here but 10 open a new
    // chunk.
    if (m_current && m_recordsPerChunk - m_used > count) {
        void* run = m_current + static_cast<size_t>(m_used) * m_recordSize;
        m_used += count;
        return run;
    }
    auto* chunk = static_cast<unsigned char*>(calloc(m_recordsPerChunk, m_recordSize));
    if (!chunk) return nullptr;
    // Retired only once its successor exists, so a failed calloc leaves it in use.
    if (m_current) m_full.push_back(m_current);
    m_current = chunk;
    m_used = count;
    return chunk;
}

void CMyBufferManage::FreeAll() {
    for (unsigned char* chunk : m_full) free(chunk);
    m_full.clear();
    free(m_current);
    m_current = nullptr;
    m_used = 0;
}
