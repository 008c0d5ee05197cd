// zkbench defines fsync and fdatasync itself. The dynamic linker binds the library's calls
// to an executable's definitions before the C library's, so every sync of the library, as
// shipped, comes here; these pass it on to the C library unless syncs are switched off.
#include "SyncSwitch.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<bool> g_enabled{true};
std::atomic<unsigned long long> g_count{0};

using SyncFunction = int (*)(int);

int Sync(const char* name, int fd) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (!g_enabled.load(std::memory_order_relaxed)) return 0;
    auto real = reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, name));
    return real ? real(fd) : -1;
}

}  // namespace

// Visible (zkbench is built with hidden symbols), so that the library binds to them.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) { return Sync("fsync", fd); }
extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
    return Sync("fdatasync", fd);
}

namespace syncswitch {

void SetEnabled(bool on) { g_enabled.store(on); }

unsigned long long Count() { return g_count.load(); }

}  // namespace syncswitch
