// The pak store: setup from the category index, the pak table and the pak states.
#include "pak/CPakManager.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/DebugLog.h"
#include "common/StoredNameHash.h"
#include "common/paths.h"
#include "datapack/CDataPack.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/FileDescriptorMgr.h"
#include "pak/PakDownloadList.h"
#include "pak/PakPaths.h"

CPakManager::CPakManager() = default;

CPakManager::~CPakManager() { Teardown(); }

// Also the failure path of Setup, so it must cope with members that are still null and maps that
// are half filled. Setup calls it while holding m_lock, so it does not take that lock itself;
// m_refreshLock is taken only for the download-list state at the end.
void CPakManager::Teardown() {
    delete[] m_records;
    m_records = nullptr;
    // The packs close their pooled streams while unloading, so the pool goes last.
    delete[] m_packs;
    m_packs = nullptr;
    delete m_descriptorMgr;
    m_descriptorMgr = nullptr;
    m_pakMap.clear();
    m_fileMap.clear();
    m_pakCount = 0;
    m_setUp = false;
    CMyLock hold(m_refreshLock);
    m_listPath.clear();
    m_pakDirectory.clear();
    m_listRead = false;
    m_unknownLogged.clear();
}

// Turns the source's paks into two parallel arrays, m_records[i] pointing to m_packs[i], and two
// maps from name hash to record. Names are only hashed, not kept, so the source may be emptied
// afterwards; a record gets its name later, in AddDownloadedPak. A null source or a call after a
// successful one is refused without touching what is there.
bool CPakManager::Setup(IPakIndexSource* source) {
    CMyLock hold(m_lock);
    if (m_setUp || !source) return false;
    // Every allocation is checked; a failure leaves the manager as it was, not set up.
    m_descriptorMgr = new (std::nothrow) FileDescriptorMgr;
    if (!m_descriptorMgr) return false;
    uint32_t count = source->GetPakCount();
    PakIndexInfo** infos = nullptr;
    const char** names = nullptr;
    uint32_t paks = 0;
    bool ok = true;
    try {
        uint32_t largest = 0;
        if (count) {
            infos = new (std::nothrow) PakIndexInfo*[count];
            ok = infos != nullptr;
            if (ok) paks = source->GetPakInfos(infos, count, largest);
            if (paks > count) paks = count;  // never more than the array holds
        }
        if (ok && paks) {
            names = new (std::nothrow) const char*[largest ? largest : 1];
            m_records = new (std::nothrow) PakRecord[paks];
            m_packs = new (std::nothrow) CDataPack[paks];
            ok = names && m_records && m_packs;
        }
        for (uint32_t i = 0; ok && i < paks; ++i) {
            PakRecord* record = &m_records[i];
            record->pack = &m_packs[i];
            m_packs[i].SetFileDescriptorMgr(m_descriptorMgr);
            m_pakMap[StoredNameHash(source->GetPakName(infos[i]))] = record;
            uint32_t files = source->GetPakFileCount(infos[i]);
            // The request is capped at the array's size: if largest is 7 and the source now
            // reports 9 files, 7 are asked for.
            files = source->GetPakFileNames(infos[i], names, files < largest ? files : largest);
            for (uint32_t f = 0; f < files; ++f) m_fileMap[StoredNameHash(names[f])] = record;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    delete[] names;
    delete[] infos;
    if (!ok) {
        Teardown();
        return false;
    }
    // m_pakCount stays 0 until here, so RecordAt refuses each index while the arrays are being
    // filled.
    m_pakCount = static_cast<int>(paks);
    m_setUp = true;
    return true;
}

bool CPakManager::SetupGame(const char* gameDirectory) {
    const char* game = gameDirectory ? gameDirectory : "";
    CPakIndexDataForInternal index;
    index.SetRootDir(game);
    if (!index.Load("PXCategroy\\pak_index.dat")) {
        WriteDebugLog("Error: SetupPakManager can't open pak_index.dat");
        return false;
    }
    if (!Setup(&index)) {
        WriteDebugLog("Error: SetupPakManager setup Pak manager failed!");
        return false;
    }
    // Setup has taken what it needs from the index.
    index.Clear();
    char pakDirectory[kMaxPath];
    char list[kMaxPath];
    // If a path cannot be formed, false is returned with the manager set up but m_listPath empty,
    // and RefreshDownloadedPaks then answers 0.
    if (!FormatPakPath(pakDirectory, "%s\\pak", game) ||
        !FormatPakPath(list, "%s\\pak\\localdownloadlist.dat", game))
        return false;
    CMyLock hold(m_refreshLock);
    m_listPath = list;
    m_pakDirectory = pakDirectory;
    // Stamped before the read, so that a line appended during it is read at the next refresh.
    m_listRead = zkplat::GetFileStamp(list, &m_listStamp);
    return ReadDownloadList(list, pakDirectory, this);
}

// Returns how many paks this call made ready, 0 also when the list is missing or its stamp is
// unchanged, and -1 before setup. m_refreshLock is held from the first look at the list state to
// the end, so two refreshes cannot overlap.
int CPakManager::RefreshDownloadedPaks() {
    if (!m_setUp) return -1;
    CMyLock hold(m_refreshLock);
    if (m_listPath.empty()) return 0;
    zkplat::FileStamp stamp;
    if (!zkplat::GetFileStamp(m_listPath.c_str(), &stamp)) {
        m_listRead = false;  // a list that comes back is read whatever its stamp
        return 0;
    }
    if (m_listRead && stamp == m_listStamp) return 0;
    std::vector<std::string> names;
    bool read = ForEachListedPak(m_listPath.c_str(), [&names](const char* name) { names.emplace_back(name); });
    int madeReady = 0;
    for (const std::string& name : names) {
        auto found = IsNameInsideDirectory(name.c_str()) ? m_pakMap.find(StoredNameHash(name.c_str()))
                                                         : m_pakMap.end();
        if (found == m_pakMap.end()) {
            // Only known names reach AddDownloadedPak, which would log an unknown one at
            // every refresh.
            if (m_unknownLogged.insert(name).second)
                WriteDebugLog("Error: Can't load pak to package, not found pak map! %s", name.c_str());
            continue;
        }
        PakRecord* record = found->second;
        {
            // The lock covers only this look at ready and is released by the closing brace, since
            // AddDownloadedPak takes it itself. That method checks loaded again under the lock, so
            // a load finishing in between is noticed there.
            CMyLock pack(record->pack->Lock());
            if (record->ready) continue;
        }
        if (AddDownloadedPak(m_pakDirectory.c_str(), name.c_str()) == 0) ++madeReady;
    }
    // After a failed read the names gathered have still been used, but m_listRead becomes false
    // and the next call reads the list again even under the same stamp.
    m_listRead = read;
    m_listStamp = stamp;
    return madeReady;
}

bool CPakManager::IsSetUp() { return m_setUp; }

// Only marks a pak as ready and stores where to find it; LoadPak opens it later. Returns 0 when
// recorded, 1 when the pak is already loaded and so keeps its name and directory, -1 before setup
// or for an unknown name.
int CPakManager::AddDownloadedPak(const char* directory, const char* pakName) {
    const char* shown = pakName ? pakName : "";
    if (!m_setUp) {
        WriteDebugLog("Error: Can't load pak to package, because not initialized! %s", shown);
        return -1;
    }
    // The name is joined to the directory when the pak loads: one that leaves the
    // directory would open a file elsewhere, so it is treated as unknown.
    auto found = pakName && IsNameInsideDirectory(pakName) ? m_pakMap.find(StoredNameHash(pakName))
                                                           : m_pakMap.end();
    if (found == m_pakMap.end()) {
        WriteDebugLog("Error: Can't load pak to package, not found pak map! %s", shown);
        return -1;
    }
    PakRecord* record = found->second;
    CMyLock hold(record->pack->Lock());
    if (record->loaded) return 1;
    KeepText(*record, record->name, pakName);
    KeepText(*record, record->directory, directory ? directory : "");
    record->ready = true;
    return 0;
}

// record.texts holds on to each new text set here, so a pointer that PakNameAt or PakDirectoryAt
// gave out for it stays readable after the field changes. Going from directory A to B and back to
// A keeps two texts, not three.
void CPakManager::KeepText(PakRecord& record, CRefString& field, const char* text) {
    if (strcmp(field.c_str(), text) == 0) return;
    for (const CRefString& kept : record.texts)
        if (strcmp(kept.c_str(), text) == 0) {
            field = kept;  // shares the kept characters
            return;
        }
    record.texts.emplace_back(text);
    field = record.texts.back();
}

// Gives 1 for a pak that is loaded or ready to load, 2 for a known pak not yet ready, and -1 for a
// failed or unknown pak, a bad name or a manager not set up.
int CPakManager::GetPakState(const char* pakName) {
    char normalised[kMaxPath];
    if (!m_setUp || !IsValidName(pakName) || !NormalizePath(normalised, pakName)) return -1;
    auto found = m_pakMap.find(StoredNameHash(normalised));
    if (found == m_pakMap.end()) return -1;
    PakRecord* record = found->second;
    CMyLock hold(record->pack->Lock());
    // A failed pak is also ready; it counts as failed.
    if (record->loaded) return 1;
    if (record->failed) return -1;
    return record->ready ? 1 : 2;
}

int CPakManager::GetPakCount() const { return m_pakCount; }

// There is no range check: index must lie in 0 to GetPakCount() - 1, as for GetRecord. RecordAt
// answers null for other values instead.
CDataPack* CPakManager::GetPack(int index) { return &m_packs[index]; }

PakRecord* CPakManager::GetRecord(int index) { return &m_records[index]; }

PakRecord* CPakManager::RecordAt(int index) {
    return index < 0 || index >= m_pakCount ? nullptr : &m_records[index];
}

IDataPack* CPakManager::PackAt(int index) {
    PakRecord* record = RecordAt(index);
    return record ? record->pack : nullptr;
}

// The caller uses the pointer after the lock is gone, which KeepText makes possible.
const char* CPakManager::PakNameAt(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return "";
    CMyLock hold(record->pack->Lock());
    return record->name.c_str();
}

const char* CPakManager::PakDirectoryAt(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return "";
    CMyLock hold(record->pack->Lock());
    return record->directory.c_str();
}

bool CPakManager::PakReadyAt(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return false;
    CMyLock hold(record->pack->Lock());
    return record->ready;
}

void CPakManager::LoadPakAt(int index) { LoadPak(RecordAt(index)); }

// The pack's lock is held for the whole load, so a second thread waits and then finds loaded or
// failed set. A pak marked failed is not tried again here.
void CPakManager::LoadPak(PakRecord* record) {
    if (!record) return;
    CMyLock hold(record->pack->Lock());
    if (!record->ready || record->loaded || record->failed) return;
    record->pack->SetName(record->name.c_str());
    if (record->pack->LoadPackLocked(record->directory.c_str())) {
        record->loaded = true;
    } else {
        record->failed = true;
        WriteDebugLog("Error: Can't load pak to package, Load failed! %s/%s",
                      record->directory.c_str(), record->name.c_str());
    }
}

void CPakManager::DumpStatus() {
    if (m_descriptorMgr) m_descriptorMgr->DumpStatus();
}
