// The package set: the open packages in search order, always starting life with the
// default package "UnPackData", which also serves the loose files.
#ifndef ZK_PACKAGESET_CZKFILEMANAGER_H
#define ZK_PACKAGESET_CZKFILEMANAGER_H

#include <cstdint>
#include <list>
#include <map>

#include "ZkPackage.h"
#include "common/CRefString.h"
#include "common/StoreTable.h"
#include "packageset/CZkFile.h"
#include "packageset/CZkLooseFileHandle.h"
#include "packageset/PackageSetIndex.h"

class CZkFileManager {
public:
    static constexpr const char* kDefaultPackage = "UnPackData";
    // The package set's operations as the main manager walks the stores (a constant, defined
    // below, so that a walk over the stores can call them directly).
    static const StoreTable kStoreTable;

    // onDrop hears of every handle that closing a package destroys.
    explicit CZkFileManager(HandleDropFn onDrop = nullptr, void* dropContext = nullptr);
    CZkFileManager(const CZkFileManager&) = delete;
    CZkFileManager& operator=(const CZkFileManager&) = delete;
    // Closes every entry without reopening anything.
    virtual ~CZkFileManager();

    ZKPRESULT OpenPackages(const char* name);
    // A null name closes all and reopens "UnPackData". Always ZKPRESULT_OK.
    ZKPRESULT ClosePackages(const char* name);
    // Records a priority under the name exactly as passed.
    void SetPriority(const char* name, unsigned long priority);
    bool Check(const char* name, FILETYPE kind);
    ZKPRESULT OpenFile(const char* name, void*& handle);
    ZKPRESULT Dump(const char* name, void*& buffer, unsigned long& size);
    // Adds what the entries answer in directory (normalised, "" for the top) to view, the
    // first entry with loose files as OpenFile asks it; whether some entry has it.
    bool ListDirectory(const std::string& directory, class ViewListing& view);
    // The entry of a package name; the name's extension does not count, so the name a
    // package was opened with also finds it.
    CZkFile* FindPackage(const char* name);

    // The handles the entries made, loose or packed; a handle without owner reads nothing
    // and refuses to seek, test its end and close.
    // Inline (below): the table's read then reaches the member's cached block directly.
    int ReadFile(CZkFileHandle* handle, void* buffer, unsigned long count);
    bool SeekFile(CZkFileHandle* handle, long offset, ZKSEEKMODE origin);
    long TellFile(CZkFileHandle* handle);
    bool IsEofFile(CZkFileHandle* handle);
    long GetFileLen(CZkFileHandle* handle) { return handle->Length(); }
    ZKPRESULT CloseFile(CZkFileHandle* handle);

    // The entries in search order (tests look at it).
    const std::list<CZkFile*>& Packages() const { return m_packages; }
    const PackageSetIndex& Holders() const { return m_holders; }

private:
    void CloseEverything();
    // Asks the entries from the holder's place on (never the first entry, which was asked
    // with FILETYPE_ANY already) with FILETYPE_PACKED, as the walk over every entry would:
    // the entries before the holder do not have the name.
    template <class Ask>
    ZKPRESULT AskFromHolder(const char* name, Ask ask, bool stopOnlyOnOk);

    std::list<CZkFile*> m_packages;
    PackageSetIndex m_holders;  // which entry answers each packed name
    std::map<CRefString, uint32_t> m_priorities;
    HandleDropFn m_onDrop;
    void* m_dropContext;
};

inline int CZkFileManager::ReadFile(CZkFileHandle* handle, void* buffer, unsigned long count) {
    if (handle->kind == CZkFileHandle::KIND_PACKED) {
        CZkPackedFileHandle* member = static_cast<CZkPackedFileHandle*>(handle);
        return member->owner ? member->owner->Read(member, buffer, count) : 0;
    }
    CZkLooseFileHandle* loose = static_cast<CZkLooseFileHandle*>(handle);
    return loose->owner ? loose->Read(buffer, count) : 0;
}

inline constexpr const StoreTable CZkFileManager::kStoreTable = {
    false,  // handles are slot values
    true,   // any failure to open passes the request on
    &StoreCall<&CZkFileManager::Check>::Call,
    &StoreCall<&CZkFileManager::OpenFile>::Call,
    &StoreCall<&CZkFileManager::Dump>::Call,
    &StoreCall<&CZkFileManager::ListDirectory>::Call,
    &StoreCall<&CZkFileManager::OpenPackages>::Call,
    &StoreCall<&CZkFileManager::ClosePackages>::Call,
    &StoreCall<&CZkFileManager::ReadFile>::Call,
    &StoreCall<&CZkFileManager::SeekFile>::Call,
    &StoreCall<&CZkFileManager::TellFile>::Call,
    &StoreCall<&CZkFileManager::IsEofFile>::Call,
    &StoreCall<&CZkFileManager::GetFileLen>::Call,
    &StoreCall<&CZkFileManager::CloseFile>::Call,
};

#endif
