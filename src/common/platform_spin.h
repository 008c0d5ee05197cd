// Locking a lock that is held for a few lines at a time: a waiter first tries again for a
// moment, which mostly spares it the sleep and the wake-up, which cost more than the wait.
#ifndef ZK_COMMON_PLATFORM_SPIN_H
#define ZK_COMMON_PLATFORM_SPIN_H

namespace zkplat {

// tryLock() returns whether it took the lock; lock() waits for it.
template <class TryLock, class Lock>
void LockAfterBriefSpin(TryLock tryLock, Lock lock) {
    for (int i = 0; i < 100; ++i) {
        if (tryLock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock();
}

}  // namespace zkplat

#endif
