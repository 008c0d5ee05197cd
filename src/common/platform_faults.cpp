/*
 * Keeps one process-wide fault plan in atomics: arming fills it in, and each file call made while
 * armed passes through FaultHit, which counts it and decides its fate.
 */
#include "common/platform_faults.h"

namespace zkplat {

std::atomic<bool> g_faultsArmed{false};

namespace {
std::atomic<unsigned> g_kinds{0};
std::atomic<unsigned> g_nth{0};
std::atomic<unsigned> g_calls{0};
std::atomic<bool> g_fired{false};
std::atomic<void (*)()> g_hook{nullptr};
std::atomic<bool> g_watchesRefused{false};

void Start(unsigned kinds, unsigned nth, void (*hook)()) {
    // Disarmed first and armed last, so the switch is off while the plan is being replaced.
    g_faultsArmed.store(false);
    g_kinds.store(kinds);
    g_nth.store(nth);
    g_calls.store(0);
    g_fired.store(false);
    g_hook.store(hook);
    g_faultsArmed.store(true);
}
}  // namespace

bool FaultHit(FaultKind kind) {
    if (!(g_kinds.load() & kind)) return false;
    // fetch_add gives the old count, so the first call is number 1.
    unsigned call = g_calls.fetch_add(1) + 1;
    if (call != g_nth.load()) return false;
    // Set before the hook runs, since the hook may not return.
    g_fired.store(true);
    if (void (*hook)() = g_hook.load()) {
        hook();
        return false;
    }
    return true;
}

namespace faults {
void Arm(unsigned kinds, unsigned nth) { Start(kinds, nth, nullptr); }
void ArmHook(unsigned kinds, unsigned nth, void (*hook)()) { Start(kinds, nth, hook); }
void Disarm() { g_faultsArmed.store(false); }
unsigned Calls() { return g_calls.load(); }
bool Fired() { return g_fired.load(); }
// Independent of arming: Start and Disarm leave this flag alone.
void RefuseWatches(bool refuse) { g_watchesRefused.store(refuse); }
bool WatchesRefused() { return g_watchesRefused.load(std::memory_order_relaxed); }
}  // namespace faults

}  // namespace zkplat
