#include "api/CZkFileMainMgr.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "bridge/CZkFileMgr_Wdf.h"
#include "common/ViewListing.h"
#include "common/paths.h"
#include "packageset/CZkFileManager.h"
#include "pak/CPakManager.h"

namespace {

// Whether the extension of the name's last path component (from its last '.', dot
// included), upper-cased, is one of the two given.
bool ExtensionIs(const char* name, const char* first, const char* second) {
    const char* component = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') component = p + 1;
    const char* dot = strrchr(component, '.');
    if (!dot) return false;
    char upper[8];
    size_t n = strlen(dot);
    if (n >= sizeof upper) return false;
    for (size_t i = 0; i <= n; ++i)
        upper[i] = (dot[i] >= 'a' && dot[i] <= 'z') ? static_cast<char>(dot[i] - 32) : dot[i];
    return strcmp(upper, first) == 0 || strcmp(upper, second) == 0;
}

// The stores' tables in routing order (the order of CZkFileMainMgr::StoreIndex).
constexpr const StoreTable* kRouting[] = {&CZkFileManager::kStoreTable, &CPakManager::kStoreTable,
                                          &CZkFileMgr_Wdf::kStoreTable};

template <typename Visit, typename Stores, size_t... I>
bool Walk(Visit& visit, Stores& stores, std::index_sequence<I...>) {
    return (visit(*kRouting[I], stores[I]) || ...);
}

// The store of a handle this library did not make: it answers every operation with failure.
const CZkFileMainMgr::Store kNoStore = {
    {false, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     [](void*, void*, void*, unsigned long) { return -1; },
     [](void*, void*, long, ZKSEEKMODE) { return false; },
     [](void*, void*) { return -1L; },
     [](void*, void*) { return false; },
     [](void*, void*) { return -1L; },
     [](void*, void*) { return ZKPRESULT_NOTOPEN; }},
    nullptr,
};

}  // namespace

template <typename Visit>
bool CZkFileMainMgr::WalkStores(Visit visit) {
    static_assert(sizeof kRouting / sizeof kRouting[0] == kStoreCount, "one table per store");
    return Walk(visit, m_stores, std::make_index_sequence<kStoreCount>());
}

CZkFileMainMgr::~CZkFileMainMgr() { Shutdown(); }

bool CZkFileMainMgr::Initialise() {
    m_packageSet = new (std::nothrow) CZkFileManager(&DropHandle, this);
    if (!m_packageSet) {
        Shutdown();
        return false;
    }
    m_packageSet->OpenPackages(CZkFileManager::kDefaultPackage);
    m_bridge = CZkFileMgr_Wdf::Create();  // a sibling that cannot be loaded ends the process
    if (!m_bridge) {
        Shutdown();
        return false;
    }
    m_pak = new (std::nothrow) CPakManager();
    if (!m_pak) {
        Shutdown();
        return false;
    }
    void* objects[kStoreCount] = {m_packageSet, m_pak, m_bridge};
    for (size_t i = 0; i < kStoreCount; ++i) m_stores[i] = {*kRouting[i], objects[i]};
    m_initialised.store(true, std::memory_order_release);
    s_ready.store(this, std::memory_order_release);
    return true;
}

CZkFileMainMgr& CZkFileMainMgr::GetSlow() {
    static CZkFileMainMgr manager;
    if (!manager.m_initialised.load(std::memory_order_acquire)) manager.InitialiseOnce();
    return manager;
}

void CZkFileMainMgr::InitialiseOnce() {
    CMyLock lock(m_initLock);
    if (!IsInitialised()) Initialise();
}

void CZkFileMainMgr::Shutdown() {
    s_ready.store(nullptr, std::memory_order_release);
    m_recorder.Stop();    // the list is complete on the disk before the stores go
    delete m_packageSet;  // closes every package and the handles they still hold
    m_packageSet = nullptr;
    delete m_bridge;      // unloads the sibling
    m_bridge = nullptr;
    delete m_pak;
    m_pak = nullptr;
    m_slots.Clear();
    m_handles.Clear();
    for (Store& store : m_stores) store = {};
    m_initialised.store(false, std::memory_order_release);
}

// A package that is closed destroys the handles it still holds; they leave the registry
// with it, so that they answer as handles this library never made.
void CZkFileMainMgr::DropHandle(void* self, void* handle) {
    static_cast<CZkFileMainMgr*>(self)->m_slots.RemoveObject(handle);
}

ZKPRESULT CZkFileMainMgr::OpenPackages(const char* name) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    if (!name) return ZKPRESULT_INVALIDARG;
    StoreIndex index = ExtensionIs(name, ".WDF", ".DNP") ? STORE_SIBLING : STORE_PACKAGE_SET;
    return kRouting[index]->openArchive(m_stores[index].object, name);
}

ZKPRESULT CZkFileMainMgr::ClosePackages(const char* name) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    WalkStores([&](const StoreTable& table, const Store& store) {
        if (table.closeArchive) table.closeArchive(store.object, name);
        return false;
    });
    return ZKPRESULT_OK;
}

bool CZkFileMainMgr::SetPriority(const char* name, unsigned long priority) {
    if (!IsInitialised() || !name || !ExtensionIs(name, ".ZPD", ".PAK")) return false;
    m_packageSet->SetPriority(name, priority);
    return true;
}

void CZkFileMainMgr::InitSibling(const char* dir1, const char* dir2) {
    if (IsInitialised()) m_bridge->Init(dir1, dir2);
}

bool CZkFileMainMgr::Check(const char* name, FILETYPE kind) {
    if (!IsInitialised() || !name) return false;
    return WalkStores([&](const StoreTable& table, const Store& store) { return table.check(store.object, name, kind); });
}

ZKPRESULT CZkFileMainMgr::Dump(const char* name, void*& buffer, unsigned long& size) {
    ZKPRESULT result = DumpFromStores(name, buffer, size);
    if (result == ZKPRESULT_OK && m_recorder.IsOn()) m_recorder.Record(name);
    return result;
}

ZKPRESULT CZkFileMainMgr::DumpFromStores(const char* name, void*& buffer, unsigned long& size) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    ZKPRESULT result = ZKPRESULT_NOTFOUND;
    WalkStores([&](const StoreTable& table, const Store& store) {
        result = table.dump(store.object, name, buffer, size);
        return result != ZKPRESULT_NOTFOUND;
    });
    return result;
}

ZKPRESULT CZkFileMainMgr::Open(const char* name, void*& handle) {
    ZKPRESULT result = OpenFromStores(name, handle);
    if (result == ZKPRESULT_OK && m_recorder.IsOn()) m_recorder.Record(name);
    return result;
}

ZKPRESULT CZkFileMainMgr::OpenFromStores(const char* name, void*& handle) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    if (!name) return ZKPRESULT_INVALIDARG;
    // The last store's answer is the answer.
    ZKPRESULT result = ZKPRESULT_NOTFOUND;
    WalkStores([&](const StoreTable& table, const Store& store) {
        result = table.open(store.object, name, handle);
        if (result == ZKPRESULT_OK) {
            result = Register(handle, store);
            return true;
        }
        return result != ZKPRESULT_NOTFOUND && !table.openFailuresPassOn;
    });
    return result;
}

ZKPRESULT CZkFileMainMgr::Register(void*& handle, const Store& store) {
    if (store.table.ownHandleValues && !HandleSlots<const Store*>::IsSlotValue(handle)) {
        m_handles.Add(handle, &store);
        return ZKPRESULT_OK;
    }
    void* value = m_slots.Add(handle, &store);
    if (!value) {
        store.table.close(store.object, handle);
        handle = nullptr;
        return ZKPRESULT_OPENFAILED;
    }
    handle = value;
    return ZKPRESULT_OK;
}

template <typename Result, typename Op>
Result CZkFileMainMgr::WithHandle(void* handle, Result none, Op op) {
    if (__builtin_expect(HandleSlots<const Store*>::IsSlotValue(handle), true))
        return m_slots.Use(handle, none, [&](void* object, const Store* store) { return op(*store, object); });
    return op(StoreByAddress(handle), handle);
}

// Out of line, so that the calls through slot values (nearly all) keep a small frame.
__attribute__((noinline)) const CZkFileMainMgr::Store& CZkFileMainMgr::StoreByAddress(void* handle) {
    return *m_handles.Find(handle, &kNoStore);
}

// The handle operations need no check that the manager is initialised: until it is (and
// once it is shut down) no slot is live and no sibling handle is registered, so every
// value answers as one this library did not make.
int CZkFileMainMgr::Read(void* handle, void* buffer, unsigned long bytes) {
    return WithHandle(handle, -1, [&](const Store& store, void* object) {
        return store.table.read(store.object, object, buffer, bytes);
    });
}

bool CZkFileMainMgr::Seek(void* handle, long offset, ZKSEEKMODE origin) {
    return WithHandle(handle, false,
                      [&](const Store& store, void* object) { return store.table.seek(store.object, object, offset, origin); });
}

long CZkFileMainMgr::Tell(void* handle) {
    return WithHandle(handle, -1L, [](const Store& store, void* object) { return store.table.tell(store.object, object); });
}

bool CZkFileMainMgr::IsEof(void* handle) {
    return WithHandle(handle, false, [](const Store& store, void* object) { return store.table.isEof(store.object, object); });
}

long CZkFileMainMgr::GetLen(void* handle) {
    return WithHandle(handle, -1L, [](const Store& store, void* object) { return store.table.length(store.object, object); });
}

ZKPRESULT CZkFileMainMgr::Close(void* handle) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    if (HandleSlots<const Store*>::IsSlotValue(handle)) {
        // Out of the slots (after the operations under way) even if its store fails to close it.
        void* object = nullptr;
        const Store* store = nullptr;
        if (!m_slots.Remove(handle, &object, &store)) return ZKPRESULT_NOTOPEN;
        return store->table.close(store->object, object);
    }
    const Store& store = StoreByAddress(handle);
    m_handles.Remove(handle);  // out of the registry even if its store fails to close it
    return store.table.close(store.object, handle);
}

ZKPRESULT CZkFileMainMgr::ListDirectory(const char* directory, ZKLISTFUNC callback, void* context) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    // A ".." would list what lies above the base directories.
    if (!callback || (directory && strnlen(directory, kMaxPath) >= kMaxPath) || HasParentComponent(directory))
        return ZKPRESULT_INVALIDARG;
    char normal[kMaxPath] = {0};
    NormalizePath(normal, directory);
    std::string name = normal;
    while (!name.empty() && name.back() == '/') name.pop_back();
    ViewListing view;
    bool found = false;
    WalkStores([&](const StoreTable& table, const Store& store) {
        if (table.list) found = table.list(store.object, name, view) || found;
        return false;
    });
    if (!found && !name.empty()) return ZKPRESULT_NOTFOUND;
    view.Report(callback, context);
    return ZKPRESULT_OK;
}

void* CZkFileMainMgr::ObjectOf(void* handle) {
    return m_slots.Use(handle, static_cast<void*>(nullptr), [](void* object, const Store*) { return object; });
}
