// The exported package-set and file functions: each fetches the main manager (which
// initialises itself while it is not) and forwards.
#include <cstdint>
#include <cstdlib>

#include "ZkPackage.h"
#include "api/CZkFileMainMgr.h"
#include "common/BaseDirs.h"

namespace {
constexpr unsigned long kVersion = 20100511;
}

ZKPRESULT ZkPackagesInit(const char* dir1, const char* dir2) {
    CZkFileMainMgr& manager = CZkFileMainMgr::Get();
    SetBaseDirs(dir1, dir2);  // kept by pointer: the caller keeps both texts alive
    manager.InitSibling(dir1, dir2);
    return ZKPRESULT_OK;
}

ZKPRESULT ZkPackagesOpen(const char* name) { return CZkFileMainMgr::Get().OpenPackages(name); }

void ZkPackagesClose(const char* name) { CZkFileMainMgr::Get().ClosePackages(name); }

ZKPRESULT ZkPackagesSetPriority(const char* name, unsigned long priority) {
    CZkFileMainMgr& manager = CZkFileMainMgr::Get();  // first, as in every call: it initialises
    if (!name) return ZKPRESULT_INVALIDARG;
    return manager.SetPriority(name, priority) ? ZKPRESULT_OK : ZKPRESULT_INVALIDARG;
}

ZKPRESULT ZkPackagesShutdown() {
    CZkFileMainMgr& manager = CZkFileMainMgr::Get();
    manager.ClosePackages(nullptr);
    manager.Shutdown();
    return ZKPRESULT_OK;
}

ZKPRESULT ZkFOpen(const char* name, void*& handle) { return CZkFileMainMgr::Get().Open(name, handle); }

int ZKFRead(void* buffer, unsigned long size, unsigned long count, void* handle) {
    // The product is taken as a 32-bit number; a trailing part of an item is not counted.
    unsigned long bytes = static_cast<uint32_t>(size * count);
    int read = CZkFileMainMgr::Get().Read(handle, buffer, bytes);
    if (read > 0 && size > 1) return static_cast<int>(static_cast<unsigned long>(read) / size);
    return read;
}

bool ZkFSeek(void* handle, int offset, ZKSEEKMODE origin) {
    return CZkFileMainMgr::Get().Seek(handle, offset, origin);
}

unsigned long ZkFTell(void* handle) {
    return static_cast<unsigned long>(CZkFileMainMgr::Get().Tell(handle));
}

bool ZkFIsEof(void* handle) { return CZkFileMainMgr::Get().IsEof(handle); }

unsigned long ZkFGetLen(void* handle) {
    return static_cast<unsigned long>(CZkFileMainMgr::Get().GetLen(handle));
}

ZKPRESULT ZkFClose(void* handle) { return CZkFileMainMgr::Get().Close(handle); }

bool ZkFCheck(const char* name, FILETYPE kind) { return CZkFileMainMgr::Get().Check(name, kind); }

ZKPRESULT ZkFDump(const char* name, void*& buffer, unsigned long& size) {
    return CZkFileMainMgr::Get().Dump(name, buffer, size);
}

ZKPRESULT ZkFUndump(void* buffer) {
    free(buffer);
    return ZKPRESULT_OK;
}

unsigned long ZkFGetVersion() { return kVersion; }

bool ZkReuseMemorySetup(unsigned long*, unsigned long*, int) { return false; }

void ZkReuseMemoryShutdown() {}

ZKPRESULT ZkFListDir(const char* directory, ZKLISTFUNC callback, void* context) {
    return CZkFileMainMgr::Get().ListDirectory(directory, callback, context);
}

ZKPRESULT ZkFRecordReads(const char* listFile) { return CZkFileMainMgr::Get().RecordReads(listFile); }

ZKPRESULT ZkPackagesSetBaseDirs(const char* dir1, const char* dir2) {
    SetBaseDirs(dir1, dir2);  // no manager is fetched: nothing is initialised or loaded
    return ZKPRESULT_OK;
}
