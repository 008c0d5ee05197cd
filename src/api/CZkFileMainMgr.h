// The one object behind the exported file API: it owns the three stores (package set,
// sibling bridge, pak manager), routes each request over them in a fixed order and
// remembers which store made each handle.
#ifndef ZK_API_CZKFILEMAINMGR_H
#define ZK_API_CZKFILEMAINMGR_H

#include <atomic>

#include "ZkPackage.h"
#include "api/HandleRegistry.h"
#include "common/CMyCs.h"

class CZkFileManager;
class CZkFileMgr_Wdf;
class CPakManager;
class HandleStore;

class CZkFileMainMgr {
public:
    // The kind of store that made a handle; 0 for a handle this library did not make.
    enum HandleKind { KIND_NONE = 0, KIND_PACKAGE_SET = 1, KIND_SIBLING = 2, KIND_PAK = 3 };

    // The process-wide manager, initialised again on every call while it is not. Inline:
    // every call of the file API starts here, and once initialised that costs one load.
    static CZkFileMainMgr& Get() {
        static CZkFileMainMgr manager;
        if (!manager.m_initialised.load(std::memory_order_acquire)) manager.InitialiseOnce();
        return manager;
    }

    CZkFileMainMgr() = default;
    CZkFileMainMgr(const CZkFileMainMgr&) = delete;
    CZkFileMainMgr& operator=(const CZkFileMainMgr&) = delete;
    virtual ~CZkFileMainMgr();

    bool Initialise();
    void Shutdown();
    bool IsInitialised() const { return m_initialised.load(std::memory_order_relaxed); }

    ZKPRESULT OpenPackages(const char* name);
    ZKPRESULT ClosePackages(const char* name);
    bool SetPriority(const char* name, unsigned long priority);
    // Passes the base directories to the sibling.
    void InitSibling(const char* dir1, const char* dir2);
    bool Check(FILETYPE kind, const char* name);
    ZKPRESULT Dump(const char* name, void*& buffer, unsigned long& size);
    ZKPRESULT Open(const char* name, void*& handle);
    int Read(void* handle, void* buffer, unsigned long bytes);
    bool Seek(void* handle, long offset, ZKSEEKMODE origin);
    long Tell(void* handle);
    bool IsEof(void* handle);
    long GetLen(void* handle);
    ZKPRESULT Close(void* handle);
    // One directory of the view: the package set (loose files, packages), then the paks.
    ZKPRESULT ListDirectory(const char* directory, ZKLISTFUNC callback, void* context);
    CPakManager* GetPakManager() { return m_pak; }
    // The package set (tests look at its entries).
    CZkFileManager* GetPackageSet() { return m_packageSet; }

    void Register(void* handle, HandleKind kind);
    HandleKind Lookup(void* handle);
    void Unregister(void* handle);

private:
    // Initialises unless a call on another thread did so while this one waited for it.
    void InitialiseOnce();
    static void DropHandle(void* self, void* handle);
    // The store that answers for handles of a kind (one that fails everything for none).
    HandleStore& StoreOf(HandleKind kind);

    CZkFileManager* m_packageSet = nullptr;
    CZkFileMgr_Wdf* m_bridge = nullptr;
    CPakManager* m_pak = nullptr;
    // Held while the stores are built, so that first calls on several threads at once
    // build one set; the fields above are written under it, and read without it once
    // m_initialised (set last, with release) says they are there.
    CMyCs m_initLock;
    std::atomic<bool> m_initialised{false};
    HandleRegistry<HandleKind> m_handles;  // its locks are never held while a store works
};

#endif
