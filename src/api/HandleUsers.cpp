#include "api/HandleUsers.h"

#include <new>
#include <thread>

namespace {
std::atomic<HandleUsers::Record*> g_records{nullptr};
std::atomic<uint32_t> g_numbers{0};
}  // namespace

// Gives the thread's record back when the thread ends.
struct HandleUsersHolder {
    bool holding = false;
    ~HandleUsersHolder() {
        if (holding) HandleUsers::Release();
    }
};

namespace {
thread_local HandleUsersHolder t_holder;
}  // namespace

HandleUsers::Record& HandleUsers::Acquire() {
    t_holder.holding = true;  // made now, its destructor runs when this thread ends
    Record* found = nullptr;
    for (Record* r = g_records.load(std::memory_order_acquire); r && !found; r = r->next) {
        bool free = false;
        if (r->taken.compare_exchange_strong(free, true, std::memory_order_acquire)) found = r;
    }
    if (!found) {
        // Records are few (one per thread alive at once) and live as long as the process.
        found = new (std::nothrow) Record;
        if (!found) {
            // Out of memory: the spare record is shared, so an operation of such a thread is
            // not waited for by a close on another thread (nor could a host rely on that).
            struct Spare : Record {
                Spare() { number = UINT32_MAX; }  // owns nothing
            };
            static Spare spare;
            return spare;
        }
        found->taken.store(true, std::memory_order_relaxed);
        found->number = g_numbers.fetch_add(1, std::memory_order_relaxed) + 1;
        Record* head = g_records.load(std::memory_order_relaxed);
        do found->next = head;
        while (!g_records.compare_exchange_weak(head, found, std::memory_order_release, std::memory_order_relaxed));
    }
    t_mine = found;
    return *found;
}

void HandleUsers::Release() {
    Record* mine = t_mine;
    if (!mine) return;
    t_mine = nullptr;
    mine->value.store(0, std::memory_order_release);
    mine->taken.store(false, std::memory_order_release);
}

void HandleUsers::WaitForOthers(uintptr_t value) {
    const Record* mine = t_mine;
    for (Record* r = g_records.load(std::memory_order_acquire); r; r = r->next) {
        if (r == mine) continue;
        // An operation holds its value only for as long as the operation runs.
        for (int spins = 0; r->value.load(std::memory_order_acquire) == value; ++spins)
            if (spins > 64) std::this_thread::yield();
    }
}
