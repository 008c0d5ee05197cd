#include "pak/FileDescriptorMgr.h"

#include <algorithm>
#include <cstring>

#include "common/DebugLog.h"
#include "common/platform.h"

namespace {
void CloseStreamLocked(FileDesc* desc) ZK_REQUIRES(desc->lock) {
    if (desc->stream) zkplat::FileClose(desc->stream);
    desc->stream = nullptr;
    desc->file.reset();
}

bool IsClosed(FileDesc* desc) ZK_EXCLUDES(desc->lock) {
    CMyLock use(desc->lock);
    return desc->file == nullptr;
}
}  // namespace

FileDescriptorMgr::~FileDescriptorMgr() {
    CMyLock hold(m_lock);
    for (auto& entry : m_descriptors) {
        {
            CMyLock use(entry.second->lock);
            CloseStreamLocked(entry.second);
        }
        delete entry.second;
    }
    m_descriptors.clear();
    m_openQueue.clear();
}

// Every read of a pooled pack binds and unbinds: a file still open is bound under its
// descriptor's lock alone, so that threads reading different packs do not wait here.
FileDesc* FileDescriptorMgr::BindReadFileDesc(const char* path, uint32_t key) {
    m_getCount.fetch_add(1, std::memory_order_relaxed);
    if (FileDesc* recent = m_recent[key % kRecent].load(std::memory_order_acquire);
        recent && path && recent->key == key && recent->path == path && BindIfOpen(recent))
        return recent;
    CMyLock hold(m_lock);
    FileDesc* found = path ? FindForPath(path, key) : nullptr;
    if (found && BindIfOpen(found)) return found;
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path);
    if (!file) {
        WriteDebugLog("BindReadFileDesc: %s. fopen failed!", path ? path : "");
        return nullptr;
    }
    ++m_openCount;
    FileDesc* desc = found;  // closed: opened again
    if (!desc) {
        desc = new FileDesc(key, path);
        m_descriptors.emplace(key, desc);
    }
    {
        CMyLock use(desc->lock);
        desc->file = std::move(file);
        desc->useCount = 1;
        desc->closeWhenIdle = false;
    }
    m_recent[key % kRecent].store(desc, std::memory_order_release);
    m_openQueue.push_back(desc);
    // Only the front entry is examined: while it is in use the queue may grow past the limit,
    // until the unbind that leaves the front idle (the flag is set first, so that unbind sees
    // it whenever the check below finds the front still bound).
    if (m_openQueue.size() > m_openLimit) {
        m_overLimit.store(true);
        if (CloseIfIdle(m_openQueue.front())) {
            m_openQueue.pop_front();
            ++m_closeCount;
        }
    }
    NoteQueueSize();
    return desc;
}

FileDesc* FileDescriptorMgr::FindForPath(const char* path, uint32_t key) {
    FileDesc* closed = nullptr;
    auto range = m_descriptors.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        FileDesc* desc = it->second;
        if (desc->path != path) continue;
        {
            CMyLock use(desc->lock);
            if (desc->file && !desc->closeWhenIdle) return desc;
        }
        if (!closed && IsClosed(desc)) closed = desc;
    }
    return closed;
}

bool FileDescriptorMgr::BindIfOpen(FileDesc* desc) {
    CMyLock use(desc->lock);
    if (!desc->file || desc->closeWhenIdle) return false;
    ++desc->useCount;
    return true;
}

bool FileDescriptorMgr::CloseIfIdle(FileDesc* desc) {
    CMyLock use(desc->lock);
    if (desc->useCount > 0) return false;
    CloseStreamLocked(desc);
    return true;
}

// Between a bind and its unbind the file stays open and unchanged: the bind read it under
// the descriptor's lock, and only the last unbind or a close of an idle file changes it.
zkplat::ReadOnlyFile* FileDescriptorMgr::GetDescReader(FileDesc* desc) ZK_NO_THREAD_SAFETY_ANALYSIS {
    return desc ? desc->file.get() : nullptr;
}

FILE* FileDescriptorMgr::GetDescFile(FileDesc* desc) {
    if (!desc) return nullptr;
    CMyLock use(desc->lock);
    if (!desc->stream && desc->file) desc->stream = zkplat::FileOpen(desc->path.c_str(), "rb");
    return desc->stream;
}

void FileDescriptorMgr::UnbindReadFileDesc(FileDesc* desc) {
    if (!desc) return;
    m_releaseCount.fetch_add(1, std::memory_order_relaxed);
    bool idle;
    {
        CMyLock use(desc->lock);
        idle = --desc->useCount <= 0;
        if (idle && desc->closeWhenIdle) {
            CloseStreamLocked(desc);
            desc->closeWhenIdle = false;
        }
    }
    if (idle && m_overLimit.load()) ShrinkToLimit();
}

void FileDescriptorMgr::ShrinkToLimit() {
    CMyLock hold(m_lock);
    while (m_openQueue.size() > m_openLimit && CloseIfIdle(m_openQueue.front())) {
        m_openQueue.pop_front();
        ++m_closeCount;
    }
    NoteQueueSize();
}

void FileDescriptorMgr::NoteQueueSize() { m_overLimit.store(m_openQueue.size() > m_openLimit); }

void FileDescriptorMgr::Close(FileDesc* desc) {
    {
        CMyLock use(desc->lock);
        if (desc->file && desc->useCount > 0)
            desc->closeWhenIdle = true;
        else
            CloseStreamLocked(desc);
    }
    auto queued = std::find(m_openQueue.begin(), m_openQueue.end(), desc);
    if (queued != m_openQueue.end()) m_openQueue.erase(queued);
}

void FileDescriptorMgr::CloseFileDesc(uint32_t key) {
    CMyLock hold(m_lock);
    auto range = m_descriptors.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) Close(it->second);
    NoteQueueSize();
}

void FileDescriptorMgr::CloseFileDesc(const char* path, uint32_t key) {
    if (!path) return;
    CMyLock hold(m_lock);
    auto range = m_descriptors.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->path == path) Close(it->second);
    NoteQueueSize();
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
