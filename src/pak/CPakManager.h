// The pak system's store: one pak record and one data pack per pak of the category index,
// a map from pak-name hashes and one from file-name hashes to the records.
#ifndef ZK_PAK_CPAKMANAGER_H
#define ZK_PAK_CPAKMANAGER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/CRefString.h"
#include "common/StoreTable.h"
#include "datapack/CDataPack.h"

class CPakFileHandle;
class FileDescriptorMgr;

// The flags, the name and the directory are guarded by the lock of the record's own data
// pack (CDataPack::Lock), under which a pak is made ready by one thread and loaded by another.
struct PakRecord {
    CDataPack* pack = nullptr;  // element of the manager's pack array; fixed after setup
    CRefString directory ZK_GUARDED_BY(pack->Lock());  // given when the pak became ready
    CRefString name ZK_GUARDED_BY(pack->Lock());  // pak file name given when the pak became ready
    bool loaded ZK_GUARDED_BY(pack->Lock()) = false;  // the pack's table has been read
    bool ready ZK_GUARDED_BY(pack->Lock()) = false;   // the pak file is on disk
    bool failed ZK_GUARDED_BY(pack->Lock()) = false;  // loading failed; never tried again
    // Every name and directory the record has held, each text once: GetPakName and GetPakPath
    // hand out their characters, which stay valid while the table lives, whatever a later
    // AddDownloadedPak sets.
    std::vector<CRefString> texts ZK_GUARDED_BY(pack->Lock());
};

class CPakManager : public IPakPackManager {
public:
    // The pak system's operations as the main manager walks the stores (a constant, defined
    // below, so that a walk over the stores can call them directly).
    static const StoreTable kStoreTable;

    CPakManager();
    CPakManager(const CPakManager&) = delete;
    CPakManager& operator=(const CPakManager&) = delete;
    ~CPakManager() override;

    bool Setup(IPakIndexSource* source) override ZK_EXCLUDES(m_lock, m_refreshLock);
    // Setup from a game directory: its category index "PXCategroy\pak_index.dat", then the
    // paks that its download list "pak\localdownloadlist.dat" names are made ready.
    bool SetupGame(const char* gameDirectory) ZK_EXCLUDES(m_lock, m_refreshLock);
    bool IsSetUp() override;
    int AddDownloadedPak(const char* directory, const char* pakName) override;
    int GetPakState(const char* pakName) override;
    // Reads the download list of the game that SetupGame set up again, when its stamp changed
    // since the last read, and makes every listed pak that is not ready yet ready through
    // AddDownloadedPak: how many became ready (-1 when not set up). Names the pak table does
    // not know are logged once each. Any thread may call it while others read.
    int RefreshDownloadedPaks() ZK_EXCLUDES(m_refreshLock);
    // The table index of the pak that holds name (normalised first) and its ready flag; -1
    // (ready false) when no pak holds it or the manager is not set up.
    int PakIndexOfFile(const char* name, bool& ready);

    // The pak table (index in 0 .. GetPakCount() - 1, not range-tested).
    int GetPakCount() const;
    CDataPack* GetPack(int index);
    PakRecord* GetRecord(int index);
    // Loads a ready pak that is neither loaded nor failed.
    void LoadPak(PakRecord* record) ZK_EXCLUDES(record->pack->Lock());
    // The pak table as the host asks for it by index: an index outside the table gives
    // null, "" or false.
    IDataPack* PackAt(int index);
    const char* PakNameAt(int index);
    const char* PakDirectoryAt(int index);
    bool PakReadyAt(int index);
    void LoadPakAt(int index);
    // Writes the descriptor pool's counters to the debug log (nothing before setup).
    void DumpStatus();

    // File access for the main manager.
    PakRecord* FindPakOfFile(const char* name);
    // No for FILETYPE_DISK at once: paks hold no loose files.
    bool CheckFile(const char* name, FILETYPE kind);
    ZKPRESULT DumpFile(const char* name, void*& buffer, unsigned long& size);
    ZKPRESULT OpenFile(const char* name, void*& handle);
    // A pak file's handle; a null one is logged and refused, one without owner reads
    // nothing and refuses to seek and close.
    int ReadFile(CPakFileHandle* handle, void* buffer, unsigned long count);
    bool SeekFile(CPakFileHandle* handle, long offset, ZKSEEKMODE origin);
    unsigned long TellFile(CPakFileHandle* handle);
    bool IsEofFile(CPakFileHandle* handle);
    unsigned long GetFileLen(CPakFileHandle* handle);
    ZKPRESULT CloseFile(CPakFileHandle* handle);
    // Adds the files and directories that ready paks (loaded now if they were not) hold
    // in directory (normalised, "" for the top) to view; whether some pak has it.
    bool ListDirectory(const std::string& directory, class ViewListing& view);

private:
    // Destroys the records, the packs (and the handles registered with them) and the pool.
    void Teardown() ZK_EXCLUDES(m_refreshLock);
    // The record of name's pak once that pak is loaded (loading it on first use), else null.
    PakRecord* ReachFile(const char* name);
    // Sets field (the record's name or directory) to text, sharing the characters of the
    // record's texts: a text once handed out is never freed before the table.
    static void KeepText(PakRecord& record, CRefString& field, const char* text)
        ZK_REQUIRES(record.pack->Lock());
    // The record at a host's index, or null outside the table.
    PakRecord* RecordAt(int index);

    std::map<uint32_t, PakRecord*> m_pakMap;   // StoredNameHash of the pak name in the index
    // StoredNameHash of each file name of the index; hashed, since every pak read looks here.
    std::unordered_map<uint32_t, PakRecord*> m_fileMap;
    PakRecord* m_records = nullptr;            // one per pak, in the order the index hands out
    CDataPack* m_packs = nullptr;              // element i belongs to record i
    int m_pakCount = 0;
    // Serialises Setup. The maps, arrays and counts it fills are read without it: they
    // never change between a successful setup and destruction.
    CMyCs m_lock{LockRank::kPakSetup};
    bool m_setUp = false;
    FileDescriptorMgr* m_descriptorMgr = nullptr;  // owned, shared by all packs

    // The download list as RefreshDownloadedPaks last read it.
    CMyCs m_refreshLock ZK_ACQUIRED_AFTER(m_lock)
        ZK_ACQUIRED_BEFORE(CDataPack::m_lock){LockRank::kPakRefresh};
    std::string m_listPath ZK_GUARDED_BY(m_refreshLock);      // "" unless SetupGame gave one
    std::string m_pakDirectory ZK_GUARDED_BY(m_refreshLock);  // where its paks are
    bool m_listRead ZK_GUARDED_BY(m_refreshLock) = false;     // m_listStamp holds a stamp
    zkplat::FileStamp m_listStamp ZK_GUARDED_BY(m_refreshLock) = {};  // taken before that read
    std::set<std::string> m_unknownLogged ZK_GUARDED_BY(m_refreshLock);  // listed, not in the table
};

inline constexpr const StoreTable CPakManager::kStoreTable = {
    false,  // handles are slot values
    false,  // a failure other than "not found" is the answer
    &StoreCall<&CPakManager::CheckFile>::Call,
    &StoreCall<&CPakManager::OpenFile>::Call,
    &StoreCall<&CPakManager::DumpFile>::Call,
    &StoreCall<&CPakManager::ListDirectory>::Call,
    nullptr,  // paks are set up, not opened by name
    nullptr,
    &StoreCall<&CPakManager::ReadFile>::Call,
    &StoreCall<&CPakManager::SeekFile>::Call,
    &StoreCall<&CPakManager::TellFile>::Call,
    &StoreCall<&CPakManager::IsEofFile>::Call,
    &StoreCall<&CPakManager::GetFileLen>::Call,
    &StoreCall<&CPakManager::CloseFile>::Call,
};

#endif
