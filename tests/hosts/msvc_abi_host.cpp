// A host built the way MSVC builds one (clang for i686-pc-windows-msvc, linked by lld-link
// against the import library, no C run-time): it calls the library by the MSVC decorated
// names that the compiler emits and the interfaces through MSVC's slots. Exit code 0 when
// every check holds, otherwise the bits of the failed checks.
#include "ZkPackage.h"

extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned code);

namespace {
bool Same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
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
    if (ZkPackagesShutdown() != ZKPRESULT_OK) failed |= 1u << 11;
    ExitProcess(failed);
}
