// The bridge to the sibling library that serves ".WDF" and ".DNP" archives: loaded from the
// directory of this library's own file, its functions found by decorated name.
#ifndef ZK_BRIDGE_CZKFILEMGR_WDF_H
#define ZK_BRIDGE_CZKFILEMGR_WDF_H

#include "ZkPackage.h"
#include "common/StoreTable.h"

class CZkFileMgr_Wdf {
public:
    // The sibling's operations as the main manager walks the stores (a constant, defined
    // below, so that a walk over the stores can call them directly).
    static const StoreTable kStoreTable;

    // A loaded bridge. A sibling that is missing or lacks a required function is shown as a
    // failure and ends the process with exit code -1.
    static CZkFileMgr_Wdf* Create();

    CZkFileMgr_Wdf() = default;
    CZkFileMgr_Wdf(const CZkFileMgr_Wdf&) = delete;
    CZkFileMgr_Wdf& operator=(const CZkFileMgr_Wdf&) = delete;
    // Unloads the library.
    virtual ~CZkFileMgr_Wdf();

    bool Load();

    // Forwarding; a function the sibling lacks answers with the value noted.
    ZKPRESULT OpenPackages(const char* name);                                // OK
    void ClosePackages(const char* name);                                    // nothing
    bool Check(const char* name, FILETYPE kind);                             // false
    // Dump hands out a copy on this library's heap (see there).
    ZKPRESULT Dump(const char* name, void*& buffer, unsigned long& size);    // NOTREADY
    ZKPRESULT Open(const char* name, void*& handle);                         // NOTREADY
    ZKPRESULT Close(void* handle);                                           // NOTREADY
    // Reads bytes as one-byte items: the count read.
    int Read(void* handle, void* buffer, unsigned long bytes);               // -1
    bool Seek(void* handle, long offset, ZKSEEKMODE origin);                 // false
    long Tell(void* handle);                                                 // -1
    bool IsEof(void* handle);                                                // false
    long GetLen(void* handle);                                               // -1
    // The sibling's ZkPackagesInit, or, when it has none, its ZkFGetVersion.
    void Init(const char* dir1, const char* dir2);

private:
    void Unload();
    // Stores the address found for one slot; false if none of its names is exported.
    bool Resolve(int slot);

    void* m_module = nullptr;
    ZKPRESULT (*m_openArchive)(const char*) = nullptr;
    void (*m_closeArchive)(const char*) = nullptr;
    bool (*m_check)(const char*, FILETYPE) = nullptr;
    ZKPRESULT (*m_dump)(const char*, void*&, unsigned long&) = nullptr;
    ZKPRESULT (*m_undump)(void*) = nullptr;
    ZKPRESULT (*m_open)(const char*, void*&) = nullptr;
    ZKPRESULT (*m_close)(void*) = nullptr;
    int (*m_read)(void*, unsigned long, unsigned long, void*) = nullptr;
    bool (*m_seek)(void*, int, ZKSEEKMODE) = nullptr;
    bool (*m_seekLong)(void*, long, ZKSEEKMODE) = nullptr;  // the variant, when only it exists
    unsigned long (*m_tell)(void*) = nullptr;
    bool (*m_isEof)(void*) = nullptr;
    unsigned long (*m_getLen)(void*) = nullptr;
    unsigned long (*m_version)() = nullptr;
    ZKPRESULT (*m_init)(const char*, const char*) = nullptr;
    char m_failure[512] = {0};  // what went wrong in Load, for the English line
};

inline constexpr const StoreTable CZkFileMgr_Wdf::kStoreTable = {
    true,   // the host gets the sibling's own pointers
    false,  // its answer to an open is final (it is asked last)
    &StoreCall<&CZkFileMgr_Wdf::Check>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Open>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Dump>::Call,
    nullptr,  // the sibling's files are reached by name only
    &StoreCall<&CZkFileMgr_Wdf::OpenPackages>::Call,
    &StoreCall<&CZkFileMgr_Wdf::ClosePackages>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Read>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Seek>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Tell>::Call,
    &StoreCall<&CZkFileMgr_Wdf::IsEof>::Call,
    &StoreCall<&CZkFileMgr_Wdf::GetLen>::Call,
    &StoreCall<&CZkFileMgr_Wdf::Close>::Call,
};

#endif
