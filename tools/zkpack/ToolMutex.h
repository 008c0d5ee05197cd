// A lock of zkpack's own threads and the condition its waiters wait on, with the contracts
// that clang checks (common/ThreadAnnotations.h): a field says which lock guards it, a
// function which lock it takes. The library's run-time lock order check does not see them;
// they are taken before any call into the library.
#ifndef ZKPACK_TOOLMUTEX_H
#define ZKPACK_TOOLMUTEX_H

#include <condition_variable>
#include <mutex>

#include "common/ThreadAnnotations.h"

class ZK_CAPABILITY("mutex") ToolMutex {
public:
    void Lock() ZK_ACQUIRE() { m_mutex.lock(); }
    void Unlock() ZK_RELEASE() { m_mutex.unlock(); }

private:
    friend class ToolCondition;
    std::mutex m_mutex;
};

class ZK_SCOPED_CAPABILITY ToolLock {
public:
    explicit ToolLock(ToolMutex& mutex) ZK_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ToolLock() ZK_RELEASE() { m_mutex.Unlock(); }
    ToolLock(const ToolLock&) = delete;
    ToolLock& operator=(const ToolLock&) = delete;

private:
    ToolMutex& m_mutex;
};

class ToolCondition {
public:
    // Leaves mutex while waiting for a notification (or a spurious wake-up: wait in a loop
    // over the condition), and holds it again on return.
    void Wait(ToolMutex& mutex) ZK_REQUIRES(mutex) {
        std::unique_lock<std::mutex> held(mutex.m_mutex, std::adopt_lock);
        m_condition.wait(held);
        held.release();  // still held: the caller's
    }
    void NotifyAll() { m_condition.notify_all(); }

private:
    std::condition_variable m_condition;
};

#endif
