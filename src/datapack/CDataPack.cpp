// The pack object: naming, composing the path, loading the head and the table, the index,
// the pack file's stream (own or pooled) and the handles the pak system registers.
#include "datapack/CDataPack.h"

#include <cstring>
#include <iterator>

#include "common/DebugLog.h"
#include "common/NameHash.h"
#include "common/SortedChildren.h"
#include "common/StoredNameHash.h"
#include "common/platform.h"
#include "packageset/CZkFileHandle.h"

CDataPack::CDataPack() { memset(&m_head, 0, sizeof(m_head)); }

CDataPack::~CDataPack() {
    CloseOpenHandles();
    CDataPack::UnloadPack();
}

void CDataPack::Release() { delete this; }

const char* CDataPack::GetName() { return m_name.c_str(); }

void CDataPack::SetName(const char* name) { m_name = name ? name : ""; }

namespace {
// A directory that is not empty ends in a separator: a backslash unless it has one.
void EnsureTrailingSeparator(CRefString& path) {
    size_t n = path.length();
    if (n != 0 && path.c_str()[n - 1] != '/' && path.c_str()[n - 1] != '\\') path.Append('\\');
}
}  // namespace

CRefString CDataPack::ComposePath(const char* directory) const {
    CRefString path(directory ? directory : "");
    EnsureTrailingSeparator(path);
    path.Append(m_name.c_str());
    return path;
}

// The stream is never touched without the lock: a pack used on its own takes it here, the
// pak system holds it already and calls LoadPackLocked.
bool CDataPack::LoadPack(const char* directory) {
    CMyLock hold(m_lock);
    return LoadPackLocked(directory);
}

bool CDataPack::LoadPackLocked(const char* directory) {
    CRefString path = ComposePath(directory);
    UnloadPackLocked();
    m_path = path;
    m_pathHash = StoredNameHash(m_path.c_str());
    zkplat::ReadOnlyFile* f = OpenPackFile();
    if (!f) {
        WriteDebugLog("LoadPack: %s. Open failed!", m_path.c_str());
        return false;
    }
    const char* failure = nullptr;
    if (!LoadDPackHead(f))
        failure = "LoadPack: %s. LoadDPackHead failed!";
    else if (!LoadDFileInfo(f))
        failure = "LoadPack: %s. LoadDFileInfo failed!";
    if (failure) {
        WriteDebugLog(failure, m_path.c_str());
        UnloadPackLocked();
    }
    ReleasePackFile();
    return failure == nullptr;
}

void CDataPack::UnloadPack() {
    CMyLock hold(m_lock);
    UnloadPackLocked();
}

void CDataPack::UnloadPackLocked() {
    CloseStreamLocked();
    ClearFiles();
}

// The stream is the lock's (the same holds in LoadPack): unloading takes it too.
void CDataPack::CloseStream() {
    CMyLock hold(m_lock);
    CloseStreamLocked();
}

void CDataPack::CloseStreamLocked() {
    m_packFile.reset();
    if (m_fileDescMgr && m_pathHash != 0) m_fileDescMgr->CloseFileDesc(m_path.c_str(), m_pathHash);
}

uint32_t CDataPack::GetFileCount() { return static_cast<uint32_t>(m_files.size()); }

const char* CDataPack::GetFileName(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_files.size()) return nullptr;
    return std::next(m_files.begin(), index)->first.c_str();
}

IDataFileLoader* CDataPack::GetFileLoader() { return this; }

void CDataPack::ClearFiles() {
    for (auto& entry : m_files) delete entry.second;
    m_files.clear();
    m_byName.Clear();
    delete m_pendingFiles;
    m_pendingFiles = nullptr;
}

void CDataPack::ListChildren(const std::string& directory,
                             const std::function<void(const std::string&, bool, uint32_t)>& visit) {
    ForEachChild(m_files, directory, [&](const std::string& child, bool isDirectory, FileMap::const_iterator it) {
        visit(child, isDirectory, isDirectory ? 0 : it->second->size);
    });
}

DFileInfo* CDataPack::FindFile(const char* name) {
    if (!name) return nullptr;
    size_t length = strlen(name);
    auto* found = m_byName.Find(NameHash(name, length), NameIs{name, length});
    return found ? found->value->second : nullptr;
}

bool CDataPack::LoadDPackHead(zkplat::ReadOnlyFile* f) { return f && ReadDPackHead(*f, 0, &m_head); }

bool CDataPack::LoadDFileInfo(zkplat::ReadOnlyFile* f) {
    uint64_t end = 0;
    return f && LoadTable(*f, kDPackHeadSize, &end);
}

namespace {
// Runs load(file, start, &end) over the stream's file from the stream's position, then
// leaves the stream at end, just after what load read.
template <class Load>
bool LoadFromStream(FILE* f, Load load) {
    if (!f) return false;
    long start = zkplat::FileTell(f);
    if (start < 0) return false;
    std::unique_ptr<zkplat::ReadOnlyFile> view = zkplat::ReadOnlyFileOver(f);
    uint64_t end = static_cast<uint64_t>(start);
    bool loaded = load(*view, static_cast<uint64_t>(start), &end);
    zkplat::FileSeek(f, static_cast<long>(end), SEEK_SET);
    return loaded;
}
}  // namespace

bool CDataPack::LoadDPackHead(FILE* f) {
    return LoadFromStream(f, [this](zkplat::ReadOnlyFile& file, uint64_t start, uint64_t* end) {
        if (!ReadDPackHead(file, start, &m_head)) return false;
        *end = start + kDPackHeadSize;
        return true;
    });
}

bool CDataPack::LoadDFileInfo(FILE* f) {
    return LoadFromStream(f, [this](zkplat::ReadOnlyFile& file, uint64_t start, uint64_t* end) {
        return LoadTable(file, start, end);
    });
}

// The table runs from start (just after the head) to the data area, which ends the file, so
// its length is known before it is read and the records must fill exactly those bytes. They
// are read as far as the file's bytes go: a table that runs on is read to the last whole
// record before it is refused, and end (a stream's position) shows where that was.
bool CDataPack::LoadTable(zkplat::ReadOnlyFile& f, uint64_t start, uint64_t* end) {
    const int64_t length = f.Length();
    if (length < 0 || static_cast<uint64_t>(length) < start) return false;
    const uint64_t bytes = static_cast<uint64_t>(length) - start;
    auto record = [this](const char* name, uint32_t nameLength, const DFileInfo& read) {
        // Names hold no NUL: one that does could be listed but never found by its text.
        if (memchr(name, '\0', nameLength)) return false;
        DFileInfo* info = new DFileInfo(read);
        auto added = m_files.try_emplace(std::string(name, nameLength), nullptr);
        if (added.second && !m_byName.Insert(NameHash(name, nameLength), &*added.first)) {
            m_files.erase(added.first);
            delete info;
            return false;
        }
        delete added.first->second;  // a name met twice keeps the later record
        added.first->second = info;
        return true;
    };
    uint64_t taken = 0;
    const bool whole = ReadDPackTable(f, start, bytes, m_head.fileCount, record, &taken);
    *end = start + taken;
    if (!whole || bytes < m_head.dataSize || taken != bytes - m_head.dataSize || *end > UINT32_MAX) return false;
    m_dataStart = static_cast<uint32_t>(*end);
    return true;
}

zkplat::ReadOnlyFile* CDataPack::OpenPackFile() {
    if (m_fileDescMgr && m_pathHash != 0) {
        m_fileDesc = m_fileDescMgr->BindReadFileDesc(m_path.c_str(), m_pathHash);
        return m_fileDesc ? m_fileDescMgr->GetDescReader(m_fileDesc) : nullptr;
    }
    if (!m_packFile) m_packFile = zkplat::OpenReadOnly(m_path.c_str());
    return m_packFile.get();
}

void CDataPack::ReleasePackFile() {
    if (m_fileDescMgr && m_fileDesc) m_fileDescMgr->UnbindReadFileDesc(m_fileDesc);
}

void CDataPack::AddOpenHandle(CZkFileHandle* handle) {
    CMyLock hold(m_lock);
    m_openHandles[reinterpret_cast<uintptr_t>(handle)] = handle;
}

void CDataPack::RemoveOpenHandle(CZkFileHandle* handle) {
    CMyLock hold(m_lock);
    m_openHandles.erase(reinterpret_cast<uintptr_t>(handle));
}

void CDataPack::CloseOpenHandles() {
    CMyLock hold(m_lock);
    for (auto& entry : m_openHandles) delete entry.second;
    m_openHandles.clear();
}
