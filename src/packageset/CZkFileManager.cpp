#include "packageset/CZkFileManager.h"

#include "common/BaseDirs.h"
#include "common/paths.h"

CZkFileManager::CZkFileManager(HandleDropFn onDrop, void* dropContext)
    : m_onDrop(onDrop), m_dropContext(dropContext) {
    // "UnPackData" normalised: the default package sorts before every package without one.
    m_priorities[CRefString("unpackdata")] = 0;
}

CZkFileManager::~CZkFileManager() { CloseEverything(); }

void CZkFileManager::CloseEverything() {
    while (!m_packages.empty()) {
        CZkFile* entry = m_packages.front();
        m_packages.pop_front();
        delete entry;
    }
}

ZKPRESULT CZkFileManager::OpenPackages(const char* name) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    if (FindPackage(normal)) return ZKPRESULT_OK;
    CZkFile* entry = new CZkFile(m_onDrop, m_dropContext);
    entry->Open(normal);
    auto recorded = m_priorities.find(CRefString(normal));
    if (recorded != m_priorities.end()) entry->SetPriority(recorded->second);
    auto it = m_packages.begin();
    while (it != m_packages.end() && (*it)->Priority() <= entry->Priority()) ++it;
    m_packages.insert(it, entry);
    return ZKPRESULT_OK;
}

ZKPRESULT CZkFileManager::ClosePackages(const char* name) {
    if (!name) {
        CloseEverything();
        OpenPackages(kDefaultPackage);
        return ZKPRESULT_OK;
    }
    if (!IsValidName(name)) return ZKPRESULT_OK;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    if (CZkFile* entry = FindPackage(normal)) {
        m_packages.remove(entry);
        delete entry;
    }
    return ZKPRESULT_OK;
}

void CZkFileManager::SetPriority(const char* name, unsigned long priority) {
    m_priorities[CRefString(name)] = static_cast<uint32_t>(priority);
}

bool CZkFileManager::Check(FILETYPE kind, const char* name) {
    if (!IsValidName(name)) return false;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    char path[kMaxPath];
    JoinDiskPath(path, BaseDir2(), normal);  // only the second directory, for every entry
    for (CZkFile* entry : m_packages)
        if (entry->Check(kind, normal, path, nullptr)) return true;
    return false;
}

ZKPRESULT CZkFileManager::OpenFile(const char* name, void*& handle) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    // Loose files are reached only through the first entry.
    FILETYPE kind = FILETYPE_ANY;
    for (CZkFile* entry : m_packages) {
        if (entry->OpenFile(normal, handle, kind) == ZKPRESULT_OK) return ZKPRESULT_OK;
        kind = FILETYPE_PACKED;
    }
    handle = nullptr;
    return ZKPRESULT_NOTFOUND;
}

ZKPRESULT CZkFileManager::Dump(const char* name, void*& buffer, unsigned long& size) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    FILETYPE kind = FILETYPE_ANY;
    for (CZkFile* entry : m_packages) {
        ZKPRESULT result = entry->Dump(normal, buffer, size, kind);
        if (result != ZKPRESULT_NOTFOUND) return result;
        kind = FILETYPE_PACKED;
    }
    return ZKPRESULT_NOTFOUND;
}

CZkFile* CZkFileManager::FindPackage(const char* name) {
    if (!name) return nullptr;
    CRefString wanted = CZkFile::EntryName(name);
    for (CZkFile* entry : m_packages)
        if (entry->Name() == wanted) return entry;
    return nullptr;
}

namespace {
CZkFileHandle* AsFile(void* handle) { return static_cast<CZkFileHandle*>(handle); }
CZkFile* OwnerOf(void* handle) { return static_cast<CZkFile*>(AsFile(handle)->owner); }
}  // namespace

int CZkFileManager::HandleRead(void* handle, void* buffer, unsigned long bytes) {
    return OwnerOf(handle) ? OwnerOf(handle)->Read(AsFile(handle), buffer, bytes) : 0;
}

bool CZkFileManager::HandleSeek(void* handle, long offset, ZKSEEKMODE origin) {
    return OwnerOf(handle) && AsFile(handle)->Seek(offset, origin);
}

long CZkFileManager::HandleTell(void* handle) { return AsFile(handle)->Tell(); }

bool CZkFileManager::HandleIsEof(void* handle) {
    return OwnerOf(handle) && AsFile(handle)->IsEof();
}

long CZkFileManager::HandleLength(void* handle) { return AsFile(handle)->Length(); }

ZKPRESULT CZkFileManager::HandleClose(void* handle) {
    return OwnerOf(handle) ? OwnerOf(handle)->CloseFile(AsFile(handle)) : ZKPRESULT_INVALIDARG;
}
