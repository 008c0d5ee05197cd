#include "api/CZkFileMainMgr.h"

#include <cstring>
#include <new>
#include <string>

#include "bridge/CZkFileMgr_Wdf.h"
#include "common/HandleStore.h"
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

// The store of a handle this library did not make: it answers every operation with failure.
class NoStore : public HandleStore {
public:
    int HandleRead(void*, void*, unsigned long) override { return -1; }
    bool HandleSeek(void*, long, ZKSEEKMODE) override { return false; }
    long HandleTell(void*) override { return -1; }
    bool HandleIsEof(void*) override { return false; }
    long HandleLength(void*) override { return -1; }
    ZKPRESULT HandleClose(void*) override { return ZKPRESULT_NOTOPEN; }
};

}  // namespace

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
    if (ExtensionIs(name, ".WDF", ".DNP")) return m_bridge->OpenPackages(name);
    return m_packageSet->OpenPackages(name);
}

ZKPRESULT CZkFileMainMgr::ClosePackages(const char* name) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    m_packageSet->ClosePackages(name);
    m_bridge->ClosePackages(name);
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

bool CZkFileMainMgr::Check(FILETYPE kind, const char* name) {
    if (!IsInitialised() || !name) return false;
    return m_packageSet->Check(kind, name) || m_pak->CheckFile(kind, name) ||
           m_bridge->Check(name, kind);
}

ZKPRESULT CZkFileMainMgr::Dump(const char* name, void*& buffer, unsigned long& size) {
    ZKPRESULT result = DumpFromStores(name, buffer, size);
    if (result == ZKPRESULT_OK && m_recorder.IsOn()) m_recorder.Record(name);
    return result;
}

ZKPRESULT CZkFileMainMgr::DumpFromStores(const char* name, void*& buffer, unsigned long& size) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    ZKPRESULT result = m_packageSet->Dump(name, buffer, size);
    if (result != ZKPRESULT_NOTFOUND) return result;
    result = m_pak->DumpFile(name, buffer, size);
    if (result != ZKPRESULT_NOTFOUND) return result;
    return m_bridge->Dump(name, buffer, size);
}

ZKPRESULT CZkFileMainMgr::Open(const char* name, void*& handle) {
    ZKPRESULT result = OpenFromStores(name, handle);
    if (result == ZKPRESULT_OK && m_recorder.IsOn()) m_recorder.Record(name);
    return result;
}

ZKPRESULT CZkFileMainMgr::OpenFromStores(const char* name, void*& handle) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    if (!name) return ZKPRESULT_INVALIDARG;
    // Any failure of the package set passes the request on.
    if (m_packageSet->OpenFile(name, handle) == ZKPRESULT_OK) return Register(handle, KIND_PACKAGE_SET);
    ZKPRESULT result = m_pak->OpenFile(name, handle);
    if (result == ZKPRESULT_OK) return Register(handle, KIND_PAK);
    if (result != ZKPRESULT_NOTFOUND) return result;
    result = m_bridge->Open(name, handle);
    if (result != ZKPRESULT_OK) return result;
    return Register(handle, KIND_SIBLING);
}

ZKPRESULT CZkFileMainMgr::Register(void*& handle, HandleKind kind) {
    if (kind == KIND_SIBLING && !HandleSlots<HandleStore*>::IsSlotValue(handle)) {
        m_handles.Add(handle, kind);
        return ZKPRESULT_OK;
    }
    void* value = m_slots.Add(handle, &StoreOf(kind));
    if (!value) {
        StoreOf(kind).HandleClose(handle);
        handle = nullptr;
        return ZKPRESULT_OPENFAILED;
    }
    handle = value;
    return ZKPRESULT_OK;
}

template <typename Result, typename Op>
Result CZkFileMainMgr::WithHandle(void* handle, Result none, Op op) {
    if (__builtin_expect(HandleSlots<HandleStore*>::IsSlotValue(handle), true))
        return m_slots.Use(handle, none, [&](void* object, HandleStore* store) { return op(*store, object); });
    return op(StoreByAddress(handle), handle);
}

// Out of line, so that the calls through slot values (nearly all) keep a small frame.
__attribute__((noinline)) HandleStore& CZkFileMainMgr::StoreByAddress(void* handle) {
    return StoreOf(m_handles.Find(handle, KIND_NONE));
}

HandleStore& CZkFileMainMgr::StoreOf(HandleKind kind) {
    switch (kind) {
        case KIND_PACKAGE_SET: return *m_packageSet;
        case KIND_SIBLING: return *m_bridge;
        case KIND_PAK: return *m_pak;
        case KIND_NONE: break;
    }
    static NoStore none;
    return none;
}

// The handle operations need no check that the manager is initialised: until it is (and
// once it is shut down) no slot is live and no sibling handle is registered, so every
// value answers as one this library did not make.
int CZkFileMainMgr::Read(void* handle, void* buffer, unsigned long bytes) {
    return WithHandle(handle, -1, [&](HandleStore& store, void* object) { return store.HandleRead(object, buffer, bytes); });
}

bool CZkFileMainMgr::Seek(void* handle, long offset, ZKSEEKMODE origin) {
    return WithHandle(handle, false,
                      [&](HandleStore& store, void* object) { return store.HandleSeek(object, offset, origin); });
}

long CZkFileMainMgr::Tell(void* handle) {
    return WithHandle(handle, -1L, [](HandleStore& store, void* object) { return store.HandleTell(object); });
}

bool CZkFileMainMgr::IsEof(void* handle) {
    return WithHandle(handle, false, [](HandleStore& store, void* object) { return store.HandleIsEof(object); });
}

long CZkFileMainMgr::GetLen(void* handle) {
    return WithHandle(handle, -1L, [](HandleStore& store, void* object) { return store.HandleLength(object); });
}

ZKPRESULT CZkFileMainMgr::Close(void* handle) {
    if (!IsInitialised()) return ZKPRESULT_NOTREADY;
    if (HandleSlots<HandleStore*>::IsSlotValue(handle)) {
        // Out of the slots (after the operations under way) even if its store fails to close it.
        void* object = nullptr;
        HandleStore* store = nullptr;
        if (!m_slots.Remove(handle, &object, &store)) return ZKPRESULT_NOTOPEN;
        return store->HandleClose(object);
    }
    HandleStore& store = StoreByAddress(handle);
    m_handles.Remove(handle);  // out of the registry even if its store fails to close it
    return store.HandleClose(handle);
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
    // The sibling cannot list: its files are reached by name only.
    ViewListing view;
    bool found = m_packageSet->ListDirectory(name, view);
    found = m_pak->ListDirectory(name, view) || found;
    if (!found && !name.empty()) return ZKPRESULT_NOTFOUND;
    view.Report(callback, context);
    return ZKPRESULT_OK;
}

void* CZkFileMainMgr::ObjectOf(void* handle) {
    return m_slots.Use(handle, static_cast<void*>(nullptr), [](void* object, HandleStore*) { return object; });
}
