// A host built the way MSVC builds one (clang for i686-pc-windows-msvc, linked by lld-link
// against the import library, no C run-time): it calls the library by the MSVC decorated
// names that the compiler emits and the interfaces through MSVC's slots, and deletes the
// objects it owns as MSVC code does. Exit code 0 when every check holds; otherwise 1, with
// the bits of the failed checks on standard output (an exit code reaches a POSIX parent
// only in its low eight bits).
#include "ZkPackage.h"

extern "C" {
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) unsigned long __stdcall GetProcessHeaps(unsigned long count, void** heaps);
__declspec(dllimport) unsigned long __stdcall HeapSize(void* heap, unsigned long flags,
                                                       const void* block);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) unsigned long __stdcall GetTempPathA(unsigned long size, char* buffer);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
__declspec(dllimport) int __stdcall DeleteFileA(const char* path);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
}

namespace {
bool Same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The Windows heap that holds block as a live allocation, or null. The library's allocator
// takes its blocks from one of the process's heaps.
void* HeapHolding(const void* block) {
    void* heaps[64];
    unsigned long count = GetProcessHeaps(64, heaps);
    for (unsigned long i = 0; i < count && i < 64; ++i)
        if (HeapSize(heaps[i], 0, block) != ~0ul) return heaps[i];
    return nullptr;
}
bool Live(void* heap, const void* block) { return HeapSize(heap, 0, block) != ~0ul; }

// Runs f and tells whether the stack pointer is back where it was: a callee that leaves its
// argument on the stack moves it by four bytes. The pointer is then put back, so that the
// host can go on to report the fault.
template <class F>
bool KeepsStack(F f) {
    unsigned before, after;
    __asm__ volatile("movl %%esp, %0" : "=r"(before) : : "memory");
    f();
    __asm__ volatile("movl %%esp, %0" : "=r"(after) : : "memory");
    if (after != before) __asm__ volatile("movl %0, %%esp" : : "r"(before) : "memory");
    return before == after;
}

// What std::unique_ptr<T> with its default deleter does.
template <class T>
class Owner {
public:
    explicit Owner(T* object) : m_object(object) {}
    ~Owner() { delete m_object; }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
};

// MSVC's destructor slot called directly, to see its result.
using DestructorSlot = void*(__thiscall*)(void* self, unsigned int flags);
void* CallDestructorSlot(void* object, unsigned int flags) {
    return (*reinterpret_cast<DestructorSlot**>(object))[11](object, flags);
}

// Each way of ending an object of kind T made by create: delete, an owner going out of
// scope, and the slot itself with bit 0 set (freed) and clear (destroyed only; the host then
// frees the block on the library's heap). Returns the bits of the failed checks, from bit.
template <class T>
unsigned EndingChecks(T* (*create)(), unsigned bit) {
    unsigned failed = 0;
    T* object = create();
    void* heap = object ? HeapHolding(object) : nullptr;
    if (!heap) return 1u << bit;
    if (!KeepsStack([&] { delete object; }) || Live(heap, object)) failed |= 1u << bit;

    void* owned = nullptr;
    bool ownedOnHeap = false;
    bool kept = KeepsStack([&] {
        Owner<T> owner(create());
        owned = owner.get();
        ownedOnHeap = owned && HeapHolding(owned) == heap;
    });
    if (!kept || !ownedOnHeap || Live(heap, owned)) failed |= 2u << bit;

    object = create();
    void* result = nullptr;
    if (!object || !KeepsStack([&] { result = CallDestructorSlot(object, 1); }) ||
        result != object || Live(heap, object))
        failed |= 4u << bit;

    object = create();
    if (!object || !KeepsStack([&] { result = CallDestructorSlot(object, 0); }) ||
        result != object || !Live(heap, object) || !HeapFree(heap, 0, object))
        failed |= 8u << bit;
    return failed;
}

// Appends text at out + n; returns the new length.
unsigned long Append(char* out, unsigned long n, const char* text) {
    while (*text) out[n++] = *text++;
    out[n] = 0;
    return n;
}
}  // namespace

extern "C" void __stdcall HostEntry() {
    unsigned failed = 0;
    if (ZkFGetVersion() != 20100511u) failed |= 1u << 0;
    void* handle = nullptr;
    if (ZkFOpen("no/such/file", handle) != ZKPRESULT_NOTFOUND) failed |= 1u << 1;
    int notAHandle = 0;
    if (ZkFTell(&notAHandle) != 4294967295u || ZkFGetLen(&notAHandle) != 4294967295u)
        failed |= 1u << 2;
    if (ZkFClose(&notAHandle) != ZKPRESULT_NOTOPEN) failed |= 1u << 3;
    if (FileNameHash("ui/a.ini") != 151275796u) failed |= 1u << 4;

    IZkPackage* package = ZkPackageCreate();
    if (!package || package->GetFileCount() != 0 || package->CheckFile("x", nullptr))
        failed |= 1u << 5;
    if (package && package->Release() != ZKPRESULT_OK) failed |= 1u << 6;

    IDataPack* pack = DataPackCreate();
    if (pack) {
        pack->SetName("p.pak");
        if (!Same(pack->GetName(), "p.pak") || pack->GetFileCount() != 0 ||
            pack->GetFileName(0) != nullptr)
            failed |= 1u << 7;
        unsigned long size = 0;
        if (pack->GetFileLoader()->GetFileSize("x", &size)) failed |= 1u << 8;
        pack->Release();
    } else {
        failed |= 1u << 9;
    }
    IPakPackManager* manager = PakPackManagerGet();
    if (!manager || manager->IsSetUp() || manager->GetPakState("none.pak") != -1)
        failed |= 1u << 10;

    failed |= EndingChecks(ZkPackageCreate, 12);
    failed |= EndingChecks(DataPackCreate, 16);

    // delete runs the destructor: an open package closes its data file, which can then be
    // removed (the run-time opens files without sharing their deletion).
    static char dir[260];
    unsigned long n = GetTempPathA(200, dir);
    if (n == 0 || n >= 200) n = Append(dir, 0, ".\\");
    dir[--n] = 0;  // without its final separator
    char name[32];
    unsigned long length = Append(name, 0, "zk_msvc_host_");
    for (unsigned long id = GetCurrentProcessId(); id; id >>= 4)
        name[length++] = "0123456789abcdef"[id & 15];
    name[length] = 0;
    char data[260];
    n = Append(data, 0, dir);
    n = Append(data, n, "\\");
    n = Append(data, n, name);
    Append(data, n, ".zpd");
    ZkPackagesInit(dir, dir);
    package = ZkPackageCreate();
    if (!package || package->CreatePackage(name) != ZKPRESULT_OK || DeleteFileA(data)) {
        failed |= 1u << 20;
    } else {
        delete package;
        if (!DeleteFileA(data)) failed |= 1u << 21;
    }

    if (ZkPackagesShutdown() != ZKPRESULT_OK) failed |= 1u << 11;
    if (failed) {
        char line[32];
        unsigned long end = Append(line, 0, "failed checks: 0x");
        for (int shift = 28; shift >= 0; shift -= 4) line[end++] = "0123456789abcdef"[(failed >> shift) & 15];
        line[end++] = '\n';
        unsigned long written = 0;
        WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), line, end, &written, nullptr);
    }
    ExitProcess(failed ? 1 : 0);
}
