// The platform layer's own locks: leaves (common/LockOrder.h) taken inside its file calls.
// Not CMyCs, which is built on the platform layer; and not recursive, so that a fork
// handler's unlock in the child works whichever thread forked.
#ifndef ZK_COMMON_PLATFORM_MUTEX_H
#define ZK_COMMON_PLATFORM_MUTEX_H

#include <mutex>

#include "common/LockOrder.h"
#include "common/ThreadAnnotations.h"
#include "common/platform_spin.h"

namespace zkplat {

class ZK_CAPABILITY("mutex") LeafMutex {
public:
    LeafMutex() = default;
    LeafMutex(const LeafMutex&) = delete;
    LeafMutex& operator=(const LeafMutex&) = delete;
    void Enter() ZK_ACQUIRE() {
        zklock::Entering(this, LockRank::kPlatformLeaf);
        LockAfterBriefSpin([this] { return m_mutex.try_lock(); }, [this] { m_mutex.lock(); });
    }
    void Leave() ZK_RELEASE() {
        m_mutex.unlock();
        zklock::Left(this);
    }

private:
    std::mutex m_mutex;
};

class ZK_SCOPED_CAPABILITY LeafLock {
public:
    explicit LeafLock(LeafMutex& mutex) ZK_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.Enter(); }
    ~LeafLock() ZK_RELEASE() { m_mutex.Leave(); }
    LeafLock(const LeafLock&) = delete;
    LeafLock& operator=(const LeafLock&) = delete;

private:
    LeafMutex& m_mutex;
};

}  // namespace zkplat

#endif
