#include "pak/FileDescriptorMgr.h"

#include <algorithm>
#include <cstring>

#include "common/DebugLog.h"
#include "common/platform.h"

namespace {
void CloseStream(FileDesc* desc) {
    CMyLock use(desc->lock);
    if (desc->stream) zkplat::FileClose(desc->stream);
    desc->stream = nullptr;
}
}  // namespace

FileDescriptorMgr::~FileDescriptorMgr() {
    CMyLock hold(m_lock);
    for (auto& entry : m_descriptors) {
        CloseStream(entry.second);
        delete entry.second;
    }
    m_descriptors.clear();
    m_openQueue.clear();
}

// Every read of a pooled pack binds and unbinds: a stream still open is bound under its
// descriptor's lock alone, so that threads reading different packs do not wait here.
FileDesc* FileDescriptorMgr::BindReadFileDesc(const char* path, uint32_t key) {
    m_getCount.fetch_add(1, std::memory_order_relaxed);
    if (FileDesc* recent = m_recent[key % kRecent].load(std::memory_order_acquire);
        recent && recent->key == key && BindIfOpen(recent))
        return recent;
    CMyLock hold(m_lock);
    auto found = m_descriptors.find(key);
    if (found != m_descriptors.end() && BindIfOpen(found->second)) return found->second;
    FILE* stream = zkplat::FileOpen(path, "rb");
    if (!stream) {
        WriteDebugLog("BindReadFileDesc: %s. fopen failed!", path ? path : "");
        return nullptr;
    }
    ++m_openCount;
    FileDesc* desc;
    if (found != m_descriptors.end()) {
        desc = found->second;
    } else {
        desc = new FileDesc(key);
        m_descriptors[key] = desc;
    }
    {
        CMyLock use(desc->lock);
        desc->stream = stream;
        desc->useCount = 1;
    }
    m_recent[key % kRecent].store(desc, std::memory_order_release);
    m_openQueue.push_back(desc);
    // Only the front entry is examined: while it is in use the queue may grow past the limit.
    if (m_openQueue.size() > m_openLimit && CloseIfIdle(m_openQueue.front())) {
        m_openQueue.pop_front();
        ++m_closeCount;
    }
    return desc;
}

bool FileDescriptorMgr::BindIfOpen(FileDesc* desc) {
    CMyLock use(desc->lock);
    if (!desc->stream) return false;
    ++desc->useCount;
    return true;
}

bool FileDescriptorMgr::CloseIfIdle(FileDesc* desc) {
    CMyLock use(desc->lock);
    if (desc->useCount > 0) return false;
    CloseStream(desc);
    return true;
}

FILE* FileDescriptorMgr::GetDescFile(FileDesc* desc) { return desc ? desc->stream : nullptr; }

void FileDescriptorMgr::UnbindReadFileDesc(FileDesc* desc) {
    if (!desc) return;
    m_releaseCount.fetch_add(1, std::memory_order_relaxed);
    CMyLock use(desc->lock);
    --desc->useCount;
}

void FileDescriptorMgr::CloseFileDesc(uint32_t key) {
    CMyLock hold(m_lock);
    auto found = m_descriptors.find(key);
    if (found == m_descriptors.end()) return;
    FileDesc* desc = found->second;
    CloseStream(desc);
    auto queued = std::find(m_openQueue.begin(), m_openQueue.end(), desc);
    if (queued != m_openQueue.end()) m_openQueue.erase(queued);
}

void FileDescriptorMgr::DumpStatus() {
    CMyLock hold(m_lock);
    char text[1024];
    memset(text, 0, sizeof(text));
    snprintf(text, sizeof(text),
             "FileDescriptorMgr.DumpStatus: \n\tOpen File Count:%d\n\tClose File Count:%d\n\tGet "
             "File Count:%d\n\tRelease File Count:%d\n",
             static_cast<int>(m_openCount), static_cast<int>(m_closeCount),
             static_cast<int>(m_getCount.load()), static_cast<int>(m_releaseCount.load()));
    WriteDebugLog("%s", text);
}
