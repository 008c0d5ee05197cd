// The one object behind the exported file API: it owns the three stores (package set,
// sibling bridge, pak manager), routes each request over them in a fixed order and
// remembers which store made each handle. The package set's and the pak system's handles
// reach the host as slot values (HandleSlots.h), never as addresses; the sibling's keep
// the sibling's own pointer.
#ifndef ZK_API_CZKFILEMAINMGR_H
#define ZK_API_CZKFILEMAINMGR_H

#include <atomic>
#include <cstddef>

#include "ZkPackage.h"
#include "api/HandleRegistry.h"
#include "api/HandleSlots.h"
#include "api/ReadRecorder.h"
#include "common/CMyCs.h"
#include "common/StoreTable.h"

class CZkFileManager;
class CZkFileMgr_Wdf;
class CPakManager;

class CZkFileMainMgr {
public:
    // One store as the routing walks it: its table, copied in once (a call costs one load
    // of the operation), and its object.
    struct Store {
        StoreTable table;
        void* object;
    };

    // The process-wide manager, initialised again on every call while it is not. Inline:
    // every call of the file API starts here, and once initialised that costs one load (the
    // construction and the initialisation stay out of line, so the callers keep small frames).
    static CZkFileMainMgr& Get() {
        CZkFileMainMgr* ready = s_ready.load(std::memory_order_acquire);
        if (__builtin_expect(ready != nullptr, 1)) return *ready;
        return GetSlow();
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
    bool Check(const char* name, FILETYPE kind);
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
    // Records the names that opens and loads answer into listFile from now on; null stops.
    ZKPRESULT RecordReads(const char* listFile) {
        return listFile ? m_recorder.Start(listFile) : m_recorder.Stop();
    }
    CPakManager* GetPakManager() { return m_pak; }
    // The package set (tests look at its entries).
    CZkFileManager* GetPackageSet() { return m_packageSet; }

    // The store's object behind a handle value of the package set or the pak system, null
    // for any other value (tests look into the object).
    void* ObjectOf(void* handle);

private:
    // The stores' answer to a load and an open, tried in their order.
    ZKPRESULT DumpFromStores(const char* name, void*& buffer, unsigned long& size);
    ZKPRESULT OpenFromStores(const char* name, void*& handle);
    // Records handle, made by store, and turns it into the value the host gets; with no
    // slot left the store closes it again: ZKPRESULT_OPENFAILED.
    ZKPRESULT Register(void*& handle, const Store& store);
    // op(store, object) for the store that made handle and its object (the store that fails
    // everything for a handle this library did not make); none for a closed slot value.
    template <typename Result, typename Op>
    Result WithHandle(void* handle, Result none, Op op);
    // visit(table, store) for each store in routing order until one returns true; whether
    // one did. The tables are the stores' constants, so each operation is called directly.
    template <typename Visit>
    bool WalkStores(Visit visit);
    // Initialises unless a call on another thread did so while this one waited for it.
    void InitialiseOnce() ZK_EXCLUDES(m_initLock);
    // Builds the manager on the first call and initialises it while it is not.
    static CZkFileMainMgr& GetSlow();
    static void DropHandle(void* self, void* handle);
    // The store of a handle that is no slot value: the sibling's, by its address (one that
    // fails everything for an address no store handed out).
    const Store& StoreByAddress(void* handle);

    CZkFileManager* m_packageSet = nullptr;
    CZkFileMgr_Wdf* m_bridge = nullptr;
    CPakManager* m_pak = nullptr;
    // The same stores in their routing order: every request that names a file or a handle
    // goes through their tables (a slot records its store's entry here).
    enum StoreIndex { STORE_PACKAGE_SET, STORE_PAK, STORE_SIBLING, kStoreCount };
    Store m_stores[kStoreCount] = {};
    // Held while the stores are built, so that first calls on several threads at once
    // build one set; the fields above are written under it, and read without it once
    // m_initialised (set last, with release) says they are there. Never destroyed: a sibling
    // that cannot be loaded ends the process while a first call holds it, and the exit
    // destroys the manager.
    CMyCs& m_initLock = *new CMyCs(LockRank::kMainInit);
    std::atomic<bool> m_initialised{false};
    // The manager while it is initialised (set with m_initialised, cleared before it), null
    // otherwise: what Get answers without building or initialising anything.
    static inline std::atomic<CZkFileMainMgr*> s_ready{nullptr};
    // The handles of the package set and the pak system (and any sibling handle that could
    // be taken for a slot value) with the store that made each, so that a call reaches
    // the store straight from its slot, and the sibling's handles by address. Their locks
    // are never held while a store works. A slot never outlives its store: a store's
    // handles leave with it (DropHandle) and Shutdown clears the rest.
    HandleSlots<const Store*> m_slots;
    HandleRegistry<const Store*> m_handles;
    ReadRecorder m_recorder;  // outlives Shutdown only until it completes the list
};

#endif
