// Lock contracts that clang checks (-Wthread-safety): which lock guards a field, which lock a
// function expects held or must not hold, which locks come before which (common/LockOrder.h).
// Other compilers see nothing.
#ifndef ZK_COMMON_THREADANNOTATIONS_H
#define ZK_COMMON_THREADANNOTATIONS_H

#if defined(__clang__)
#define ZK_TSA(x) __attribute__((x))
#else
#define ZK_TSA(x)
#endif

#define ZK_CAPABILITY(name) ZK_TSA(capability(name))
#define ZK_SCOPED_CAPABILITY ZK_TSA(scoped_lockable)
#define ZK_GUARDED_BY(lock) ZK_TSA(guarded_by(lock))
#define ZK_PT_GUARDED_BY(lock) ZK_TSA(pt_guarded_by(lock))
#define ZK_REQUIRES(...) ZK_TSA(requires_capability(__VA_ARGS__))
#define ZK_EXCLUDES(...) ZK_TSA(locks_excluded(__VA_ARGS__))
#define ZK_ACQUIRE(...) ZK_TSA(acquire_capability(__VA_ARGS__))
#define ZK_RELEASE(...) ZK_TSA(release_capability(__VA_ARGS__))
#define ZK_RETURN_CAPABILITY(x) ZK_TSA(lock_returned(x))
#define ZK_ACQUIRED_BEFORE(...) ZK_TSA(acquired_before(__VA_ARGS__))
#define ZK_ACQUIRED_AFTER(...) ZK_TSA(acquired_after(__VA_ARGS__))
// A function whose locking the analysis cannot follow; its comment says why it is sound.
#define ZK_NO_THREAD_SAFETY_ANALYSIS ZK_TSA(no_thread_safety_analysis)

#endif
