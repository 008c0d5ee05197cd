// The pak store's side of the file API: files are found through the file map, their pak is
// loaded on first use, and each file is read whole out of the pak's data pack.
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/DebugLog.h"
#include "common/StoredNameHash.h"
#include "common/paths.h"
#include "common/ViewListing.h"
#include "datapack/CDataPack.h"
#include "pak/CPakFileHandle.h"
#include "pak/CPakManager.h"

// Looks the name up by the hash of its normalised form without comparing the text, so a record
// means only that a hash matched; whether the pack holds the file shows when the callers ask its
// loader. Gives null before setup and for a name that is invalid or cannot be normalised.
PakRecord* CPakManager::FindPakOfFile(const char* name) {
    char normalised[kMaxPath];
    if (!m_setUp || !IsValidName(name) || !NormalizePath(normalised, name)) return nullptr;
    auto found = m_fileMap.find(StoredNameHash(normalised));
    return found == m_fileMap.end() ? nullptr : found->second;
}

// Does not load the pak. The index is the record's distance from the start of m_records, and ready
// is read under the pack's lock because another thread may be making the pak ready.
int CPakManager::PakIndexOfFile(const char* name, bool& ready) {
    ready = false;
    PakRecord* record = FindPakOfFile(name);
    if (!record) return -1;
    CMyLock hold(record->pack->Lock());
    ready = record->ready;
    return static_cast<int>(record - m_records);
}

PakRecord* CPakManager::ReachFile(const char* name) {
    PakRecord* record = FindPakOfFile(name);
    if (!record) return nullptr;
    // LoadPak takes the pack's lock itself and returns nothing, so the lock is taken here only
    // afterwards, to read the outcome. A pak that is not ready or failed to load leaves loaded
    // false, and the callers then treat the file as not found.
    LoadPak(record);
    CMyLock hold(record->pack->Lock());
    return record->loaded ? record : nullptr;
}

bool CPakManager::CheckFile(const char* name, FILETYPE kind) {
    if (kind == FILETYPE_DISK) return false;
    PakRecord* record = ReachFile(name);
    unsigned long size = 0;
    // The loader gets the name as the caller gave it, not the normalised form used for the map.
    // The size is dropped: only success counts here.
    return record && record->pack->GetFileLoader()->GetFileSize(name, &size);
}

// On success the malloc block passes to the caller; on failure buffer and size keep their old
// values. A pak that was reached but cannot deliver the file gives an error other than
// ZKPRESULT_NOTFOUND.
ZKPRESULT CPakManager::DumpFile(const char* name, void*& buffer, unsigned long& size) {
    PakRecord* record = ReachFile(name);
    if (!record) return ZKPRESULT_NOTFOUND;
    IDataFileLoader* loader = record->pack->GetFileLoader();
    unsigned long n = 0;
    if (!loader->GetFileSize(name, &n)) {
        WriteDebugLog("Error: Can't get file size from pak when dump. %s", name);
        return ZKPRESULT_OPENFAILED;
    }
    // A size the stored stream cannot back fails as the load would, before the memory.
    if (!record->pack->ClaimIsBacked(name)) {
        WriteDebugLog("Error: Can't load file from pak when dump. %s", name);
        return ZKPRESULT_READFAILED;
    }
    // malloc(0) may return null, which the next test would take for lack of memory, so an empty
    // file gets one byte.
    void* block = malloc(n ? n : 1);
    if (!block) return ZKPRESULT_NOMEMORY;
    if (!loader->LoadFile(name, block, n)) {
        WriteDebugLog("Error: Can't load file from pak when dump. %s", name);
        free(block);
        return ZKPRESULT_READFAILED;
    }
    buffer = block;
    size = n;
    return ZKPRESULT_OK;
}

ZKPRESULT CPakManager::OpenFile(const char* name, void*& handle) {
    PakRecord* record = ReachFile(name);
    if (!record) return ZKPRESULT_NOTFOUND;
    IDataFileLoader* loader = record->pack->GetFileLoader();
    unsigned long n = 0;
    if (!loader->GetFileSize(name, &n)) {
        WriteDebugLog("Error: Can't get file size from pak. %s", name);
        return ZKPRESULT_OPENFAILED;
    }
    if (!record->pack->ClaimIsBacked(name)) {
        WriteDebugLog("Error: Can't load file from pak when open. %s", name);
        return ZKPRESULT_OPENFAILED;
    }
    CPakFileHandle* file = new (std::nothrow) CPakFileHandle;
    unsigned char* data = static_cast<unsigned char*>(malloc(n ? n : 1));
    // Either allocation can fail alone; delete and free accept null, so one branch releases
    // whichever succeeded.
    if (!file || !data) {
        delete file;
        free(data);
        return ZKPRESULT_NOMEMORY;
    }
    file->name = name;
    file->length = static_cast<uint32_t>(n);
    file->owner = record;
    // From here the block goes with the handle: the failure path below and CloseFile delete the
    // handle alone, without free(data).
    file->blockCache.SetData(data);
    if (!loader->LoadFile(name, data, n)) {
        WriteDebugLog("Error: Can't load file from pak when open. %s", name);
        delete file;
        return ZKPRESULT_OPENFAILED;
    }
    // Registered only once the content is loaded, so the failure paths above can delete the handle
    // without RemoveOpenHandle.
    record->pack->AddOpenHandle(file);
    handle = file;
    return ZKPRESULT_OK;
}

int CPakManager::ReadFile(CPakFileHandle* handle, void* buffer, unsigned long count) {
    if (!handle) {
        WriteDebugLog("Error: Can't read file from pak. Handle is empty!");
        return -1;
    }
    // A seek may have put the position beyond the length: nothing is left to copy.
    if (!handle->owner || handle->position > handle->length) return 0;
    // Cannot wrap, as position is at most length here. With length 10, position 8 and count 5,
    // left is 2: two bytes are copied, position becomes 10 and the next read returns 0.
    uint32_t left = handle->length - handle->position;
    uint32_t n = count < left ? static_cast<uint32_t>(count) : left;
    if (n) memcpy(buffer, handle->blockCache.data + handle->position, n);
    handle->position += n;
    return static_cast<int>(n);
}

bool CPakManager::SeekFile(CPakFileHandle* handle, long offset, ZKSEEKMODE origin) {
    if (!handle) {
        WriteDebugLog("Error: Can't seek file from pak. Handle is empty!");
        return false;
    }
    return handle->owner && handle->Seek(offset, origin);
}

unsigned long CPakManager::TellFile(CPakFileHandle* handle) {
    if (!handle) {
        WriteDebugLog("Error: Can't tell file from pak. Handle is empty!");
        return static_cast<unsigned long>(-1);
    }
    return handle->Tell();
}

bool CPakManager::IsEofFile(CPakFileHandle* handle) {
    if (!handle) {
        WriteDebugLog("Error: Can't check eof with pak. Handle is empty!");
        // A null handle counts as at the end, so a loop that reads until the end stops.
        return true;
    }
    return handle->IsEof();
}

unsigned long CPakManager::GetFileLen(CPakFileHandle* handle) {
    if (!handle) {
        WriteDebugLog("Error: Can't get file len from pak. Handle is empty!");
        return static_cast<unsigned long>(-1);
    }
    return static_cast<unsigned long>(handle->Length());
}

ZKPRESULT CPakManager::CloseFile(CPakFileHandle* handle) {
    if (!handle) {
        WriteDebugLog("Error: Can't close file with pak. Handle is empty!");
        return ZKPRESULT_INVALIDARG;
    }
    if (!handle->owner) return ZKPRESULT_INVALIDARG;
    // The pack must drop its pointer before the handle is freed, and owner is still needed to
    // reach the pack.
    handle->owner->pack->RemoveOpenHandle(handle);
    delete handle;
    return ZKPRESULT_OK;
}

bool CPakManager::ListDirectory(const std::string& directory, ViewListing& view) {
    if (!m_setUp) return false;
    // "a/b" becomes "a/b/", while the top stays "" so that its names get no leading slash.
    std::string prefix = directory.empty() ? directory : directory + "/";
    bool found = false;
    for (int i = 0; i < m_pakCount; ++i) {
        PakRecord* record = &m_records[i];
        LoadPak(record);
        {
            CMyLock hold(record->pack->Lock());
            if (!record->loaded) continue;
        }
        // A return in the callback skips one child; the listing goes on.
        record->pack->ListChildren(prefix, [&](const std::string& child, bool isDirectory, uint32_t size) {
            std::string name = prefix + child;
            char normal[kMaxPath];
            // ZkFOpen asks the pack for the name as given: a stored name that is not in
            // normalised form cannot be reached by its normalised name, and a name whose
            // hash leads to another pak is answered (or refused) by that one.
            if (name.size() >= kMaxPath || !NormalizePath(normal, name.c_str()) || name != normal) return;
            if (isDirectory) {
                // Directories are offered without a map lookup, since the map holds hashes of file
                // names only.
                view.OfferDirectory(child, ZKSTORE_PAK);
                found = true;
            } else if (FindPakOfFile(normal) == record) {
                view.OfferFile(child, size, ZKSTORE_PAK);
                found = true;
            }
        });
    }
    return found;
}
