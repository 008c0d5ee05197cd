// Fault injection for the platform layer's file calls, used by the tests only: only the
// platform layer's test build (ZK_TEST_PLATFORM, linked into the tests) carries it; in the
// shipped library and tools no file call can be made to fail.
//
// While armed, every file call of the platform layer (open, read, write, flush, seek,
// replace, remove, sync) is counted by kind; the n-th counted call fails the way the real call
// fails (a null stream, a short count, a non-zero result), or runs a hook instead. While
// disarmed the cost in each call is one predictable branch.
#ifndef ZK_COMMON_PLATFORM_FAULTS_H
#define ZK_COMMON_PLATFORM_FAULTS_H

#include <atomic>

namespace zkplat {

enum FaultKind : unsigned {
    kFaultOpen = 1u << 0,
    kFaultRead = 1u << 1,  // also a line read
    kFaultWrite = 1u << 2,
    kFaultFlush = 1u << 3,
    kFaultSeek = 1u << 4,
    kFaultReplace = 1u << 5,
    kFaultRemove = 1u << 6,
    kFaultSync = 1u << 7,  // a file's or a directory's sync
    kFaultAll = (1u << 8) - 1
};

#if defined(ZK_TEST_PLATFORM)
extern std::atomic<bool> g_faultsArmed;

// Counts one call of the kind; true when this call is the one to fail.
bool FaultHit(FaultKind kind);

// The check at the top of each file call of the platform layer.
inline bool FaultNow(FaultKind kind) {
    return __builtin_expect(g_faultsArmed.load(std::memory_order_relaxed), false) &&
           FaultHit(kind);
}
#else
constexpr bool FaultNow(FaultKind) { return false; }
#endif

// In the test build only.
namespace faults {
// Starts counting calls of the kinds (a mask of FaultKind); the nth of them (from 1)
// fails. With nth 0 calls are only counted.
void Arm(unsigned kinds, unsigned nth);
// Like Arm, but the nth call runs hook and then goes ahead (the hook may end the process).
void ArmHook(unsigned kinds, unsigned nth, void (*hook)());
// Stops counting and failing; the counters keep their values until the next Arm.
void Disarm();
// Calls counted since the last Arm.
unsigned Calls();
// Whether the nth call has been reached since the last Arm.
bool Fired();
// While set, the POSIX resolver gets no inotify watch, as when the watches have run out
// (so it keeps no directory listing and reads the disk at every lookup).
void RefuseWatches(bool refuse);
#if defined(ZK_TEST_PLATFORM)
bool WatchesRefused();
#else
constexpr bool WatchesRefused() { return false; }
#endif
}  // namespace faults

}  // namespace zkplat

#endif
