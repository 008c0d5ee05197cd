// Which handle value each thread is working through right now, so that a close can wait
// until no other thread is inside an operation on the value it closes. Each thread that
// calls the file API gets one record (reused by a later thread once it ends); a record also
// gives its thread a small number, which the handle slots keep as the owner of a handle.
#ifndef ZK_API_HANDLEUSERS_H
#define ZK_API_HANDLEUSERS_H

#include <atomic>
#include <cstdint>

#include "common/ThreadLocal.h"

class HandleUsers {
public:
    struct alignas(64) Record {
        std::atomic<uintptr_t> value{0};  // the handle value in use by the thread, 0 for none
        std::atomic<bool> taken{false};   // a live thread has the record
        uint32_t number = 0;              // 1, 2, ...: never 0, which owns nothing
        Record* next = nullptr;           // the list of every record, never shortened
    };

    // This thread's record.
    static Record& Mine() {
        Record* mine = t_mine;
        return mine ? *mine : Acquire();
    }
    // Waits until no thread but this one has value in use.
    static void WaitForOthers(uintptr_t value);

private:
    static Record& Acquire();
    static void Release();
    friend struct HandleUsersHolder;

    // Defined here with a constant initialiser, so that reading it calls no TLS wrapper.
    static inline thread_local Record* t_mine ZK_THREAD_LOCAL_FAST = nullptr;
};

#endif
