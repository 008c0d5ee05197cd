#include "pak/FileDescriptorMgr.h"

#include <algorithm>
#include <cstring>

#include "common/DebugLog.h"
#include "common/platform.h"

namespace {
void CloseStream(FileDesc* desc) {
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

FileDesc* FileDescriptorMgr::BindReadFileDesc(const char* path, uint32_t key) {
    CMyLock hold(m_lock);
    ++m_getCount;
    auto found = m_descriptors.find(key);
    if (found != m_descriptors.end() && found->second->stream) {
        ++found->second->useCount;
        return found->second;
    }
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
        desc = new FileDesc;
        m_descriptors[key] = desc;
    }
    desc->stream = stream;
    desc->useCount = 1;
    m_openQueue.push_back(desc);
    // Only the front entry is examined: while it is in use the queue may grow past the limit.
    if (m_openQueue.size() > m_openLimit) {
        FileDesc* oldest = m_openQueue.front();
        if (oldest->useCount <= 0) {
            CloseStream(oldest);
            m_openQueue.pop_front();
            ++m_closeCount;
        }
    }
    return desc;
}

FILE* FileDescriptorMgr::GetDescFile(FileDesc* desc) { return desc ? desc->stream : nullptr; }

void FileDescriptorMgr::UnbindReadFileDesc(FileDesc* desc) {
    CMyLock hold(m_lock);
    if (!desc) return;
    ++m_releaseCount;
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
             static_cast<int>(m_getCount), static_cast<int>(m_releaseCount));
    WriteDebugLog("%s", text);
}
