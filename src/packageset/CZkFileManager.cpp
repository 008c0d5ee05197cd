/*
 * Keeps the open packages in a list by ascending priority and answers a name from the first entry
 * that can. The front entry is asked for loose files as well as its own package; after it,
 * m_holders says from which entry on the packages are asked, so that index has to follow every
 * change of the list. A handle remembers the entry that made it, so seek, tell, end-of-file and
 * close go by its kind and owner without searching the list.
 */
#include "packageset/CZkFileManager.h"

#include <cstring>

#include "common/BaseDirs.h"
#include "common/paths.h"
#include "packageset/CZkLooseFileHandle.h"

CZkFileManager::CZkFileManager(HandleDropFn onDrop, void* dropContext)
    : m_onDrop(onDrop), m_dropContext(dropContext) {
    // "UnPackData" normalised: the default package sorts before every package without one.
    m_priorities[CRefString("unpackdata")] = 0;
}

CZkFileManager::~CZkFileManager() { CloseEverything(); }

void CZkFileManager::CloseEverything() {
    // The index holds pointers to the entries, so it is emptied before they are deleted.
    m_holders.Clear();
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
    // Entries are matched by the name cut at its last dot, so with "data.a" open, opening "data.b"
    // adds nothing and still succeeds.
    if (FindPackage(normal)) return ZKPRESULT_OK;
    CZkFile* entry = new CZkFile(m_onDrop, m_dropContext);
    entry->Open(normal);
    // The priority has to be set before the insertion below, which fixes the entry's place.
    auto recorded = m_priorities.find(CRefString(normal));
    if (recorded != m_priorities.end()) entry->SetPriority(recorded->second);
    // Equal priorities keep the order of opening: a new 5 in the list 0, 5, 5, 9 goes in just
    // before the 9.
    auto it = m_packages.begin();
    while (it != m_packages.end() && (*it)->Priority() <= entry->Priority()) ++it;
    m_packages.insert(it, entry);
    m_holders.Added(entry, m_packages);
    return ZKPRESULT_OK;
}

ZKPRESULT CZkFileManager::ClosePackages(const char* name) {
    // A null name closes every package and opens the default one again, so that loose files still
    // have an entry to be reached through.
    if (!name) {
        CloseEverything();
        OpenPackages(kDefaultPackage);
        return ZKPRESULT_OK;
    }
    if (!IsValidName(name)) return ZKPRESULT_OK;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    if (CZkFile* entry = FindPackage(normal)) {
        // The index is told while the entry is alive and still listed; deleting it comes last and
        // also destroys the handles still open through it.
        m_holders.Removed(entry, m_packages);
        m_packages.remove(entry);
        delete entry;
    }
    return ZKPRESULT_OK;
}

// Read only when a package is opened: entries already in the list keep their priority and place.
void CZkFileManager::SetPriority(const char* name, unsigned long priority) {
    m_priorities[CRefString(name)] = static_cast<uint32_t>(priority);
}

bool CZkFileManager::Check(const char* name, FILETYPE kind) {
    // With no package open even a loose file counts as absent, just as OpenFile could not reach
    // it.
    if (!IsValidName(name) || m_packages.empty()) return false;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    // The disk path is the same for every entry: it is asked once (only the second
    // directory), then the table says whether any package holds the name.
    if (kind == FILETYPE_ANY || kind == FILETYPE_DISK) {
        char path[kMaxPath];
        JoinDiskPath(path, BaseDir2(), normal);
        if (QueryPathInfo(path, nullptr, nullptr)) return true;
        if (kind == FILETYPE_DISK) return false;
    } else if (kind != FILETYPE_PACKED) {
        return false;
    }
    PackageSetIndex::Holder holder;
    return m_holders.Find(normal, strlen(normal), holder);
}

template <class Ask>
ZKPRESULT CZkFileManager::AskFromHolder(const char* name, Ask ask, bool stopOnlyOnOk) {
    PackageSetIndex::Holder holder;
    if (!m_holders.Find(name, strlen(name), holder)) return ZKPRESULT_NOTFOUND;
    const std::vector<CZkFile*>& order = m_holders.Order();
    // Rank 0 is the front entry, which the callers have already asked, its package included; so a
    // holder rank of 0 starts at 1, and a rank of 3 starts at 3.
    for (size_t rank = holder.rank > 0 ? holder.rank : 1; rank < order.size(); ++rank) {
        ZKPRESULT result = ask(order[rank]);
        if (result == ZKPRESULT_OK || (!stopOnlyOnOk && result != ZKPRESULT_NOTFOUND)) return result;
    }
    return ZKPRESULT_NOTFOUND;
}

ZKPRESULT CZkFileManager::OpenFile(const char* name, void*& handle) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    // Loose files are reached only through the first entry; any failure there moves on.
    if (!m_packages.empty() && m_packages.front()->OpenFile(normal, handle, FILETYPE_ANY) == ZKPRESULT_OK)
        return ZKPRESULT_OK;
    auto ask = [&](CZkFile* entry) { return entry->OpenFile(normal, handle, FILETYPE_PACKED); };
    if (AskFromHolder(normal, ask, true) == ZKPRESULT_OK) return ZKPRESULT_OK;
    // An invalid name returns earlier and leaves handle as it was.
    handle = nullptr;
    return ZKPRESULT_NOTFOUND;
}

ZKPRESULT CZkFileManager::Dump(const char* name, void*& buffer, unsigned long& size) {
    if (!IsValidName(name)) return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath];
    NormalizePath(normal, name);
    if (m_packages.empty()) return ZKPRESULT_NOTFOUND;
    ZKPRESULT result = m_packages.front()->Dump(normal, buffer, size, FILETYPE_ANY);
    // Unlike in OpenFile, a file that is found but cannot be read ends the search here, so no
    // later package's copy stands in for it.
    if (result != ZKPRESULT_NOTFOUND) return result;
    auto ask = [&](CZkFile* entry) { return entry->Dump(normal, buffer, size, FILETYPE_PACKED); };
    return AskFromHolder(normal, ask, false);
}

bool CZkFileManager::ListDirectory(const std::string& directory, ViewListing& view) {
    bool found = false;
    FILETYPE kind = FILETYPE_ANY;
    for (CZkFile* entry : m_packages) {
        // The call stands before the || so that every entry adds its names even once the directory
        // is found.
        found = entry->ListDirectory(directory, view, kind) || found;
        kind = FILETYPE_PACKED;
    }
    return found;
}

CZkFile* CZkFileManager::FindPackage(const char* name) {
    if (!name) return nullptr;
    CRefString wanted = CZkFile::EntryName(name);
    for (CZkFile* entry : m_packages)
        if (entry->Name() == wanted) return entry;
    return nullptr;
}

// A handle of the package set is one of two classes, told apart by its kind.
namespace {
bool IsPacked(const CZkFileHandle* handle) { return handle->kind == CZkFileHandle::KIND_PACKED; }
// The casts are unchecked and rely on kind, so the handle must be one that an entry of this set
// made.
CZkPackedFileHandle* AsPacked(CZkFileHandle* handle) { return static_cast<CZkPackedFileHandle*>(handle); }
CZkLooseFileHandle* AsLoose(CZkFileHandle* handle) { return static_cast<CZkLooseFileHandle*>(handle); }
CZkFile* OwnerOf(CZkFileHandle* handle) { return IsPacked(handle) ? AsPacked(handle)->owner : AsLoose(handle)->owner; }
}  // namespace

bool CZkFileManager::SeekFile(CZkFileHandle* handle, long offset, ZKSEEKMODE origin) {
    if (!OwnerOf(handle)) return false;
    return IsPacked(handle) ? AsPacked(handle)->Seek(offset, origin) : AsLoose(handle)->Seek(offset, origin);
}

long CZkFileManager::TellFile(CZkFileHandle* handle) {
    return IsPacked(handle) ? static_cast<long>(AsPacked(handle)->Tell()) : AsLoose(handle)->Tell();
}

bool CZkFileManager::IsEofFile(CZkFileHandle* handle) {
    if (!OwnerOf(handle)) return false;
    return IsPacked(handle) ? AsPacked(handle)->IsEof() : AsLoose(handle)->IsEof();
}

// The owner is read from the handle, which must therefore still be alive; the entry then takes it
// out of its table and deletes it.
ZKPRESULT CZkFileManager::CloseFile(CZkFileHandle* handle) {
    CZkFile* owner = OwnerOf(handle);
    return owner ? owner->CloseFile(handle) : ZKPRESULT_INVALIDARG;
}
