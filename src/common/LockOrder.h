// The library's locks and the one order in which a thread takes them.
//
// Lock order. Where a thread holds two locks at once, it took them in rank order (a lower
// rank first); never the other way round, and never one it already holds (CMyCs is
// recursive, but no code path enters it twice: a function that needs a lock its caller
// holds is a "...Locked" helper that says ZK_REQUIRES). Two locks of one rank (two packs,
// two shards) are never held together.
//
//   kMainInit       CZkFileMainMgr::m_initLock: the building of the stores (a first call);
//                   any of the locks below may be taken while it is held
//   kPackageEntry   CZkFile::HandleShard::lock: one shard of an entry's handle table (an
//                   entry's shards are taken one at a time)
//   kPackage        CZkPackage::m_cs: its package's data file position, block buffers,
//                   error text
//   kPakSetup       CPakManager::m_lock: setup (a failed setup destroys the packs it made)
//   kPakRefresh     CPakManager::m_refreshLock: the download list as a refresh last read it
//                   (a refresh takes it first)
//   kDataPack       CDataPack::m_lock: a pack's stream, its handle table, its pak record's
//                   flags
//   kDescriptorPool FileDescriptorMgr::m_lock: the pool of pack-file streams and its counters
//   kDescriptor     FileDesc::lock: one pooled stream and its use count (a bind of an open
//                   stream and an unbind take it alone)
//   kRegistryShard  HandleRegistry::Shard::lock: one shard of the record of sibling
//                   handles, never held while a store works
//   kHandleSlots    HandleSlots::m_lock: the slots of the library's handle values ever
//                   handed out (a slot's first use), never held while a store works or a
//                   close waits
//   kReadRecorder   ReadRecorder::m_lock: the list of names read, taken after a store has
//                   answered (its writes and syncs take platform locks under it)
//   kPlatformLeaf   the POSIX resolver's lock (its listing cache) and the power-cut
//                   simulator's lock (platform layer's test build only): taken inside the
//                   platform layer's file calls, under any of the locks above, never together
//
// The package set and the pak system share no lock. The main manager's routing, the package
// set's list, the bridge and shutdown take none (initialisation takes only its own, so that
// first calls on several threads build one set of stores): the host opens and closes
// packages, sets priorities, sets up the pak system and shuts down while no other thread is
// inside the library. Where a lock covers less than this says, the field's comment says so.
//
// clang checks the order within a function from the ZK_ACQUIRED_BEFORE/AFTER declarations on
// the lock fields (-Wthread-safety-beta). Builds with ZK_LOCK_CHECK also check it at run time
// across calls: each thread keeps the locks it holds, and taking one it holds already, or one
// whose rank is not above every rank it holds, aborts with the names of both.
#ifndef ZK_COMMON_LOCKORDER_H
#define ZK_COMMON_LOCKORDER_H

#include <cstdio>
#include <cstdlib>

enum class LockRank : int {
    kMainInit = 1,
    kPackageEntry,
    kPackage,
    kPakSetup,
    kPakRefresh,
    kDataPack,
    kDescriptorPool,
    kDescriptor,
    kRegistryShard,
    kHandleSlots,
    kReadRecorder,
    kPlatformLeaf,
};

namespace zklock {

inline const char* RankName(LockRank rank) {
    switch (rank) {
    case LockRank::kMainInit: return "CZkFileMainMgr::m_initLock";
    case LockRank::kPackageEntry: return "CZkFile::HandleShard::lock";
    case LockRank::kPackage: return "CZkPackage::m_cs";
    case LockRank::kPakSetup: return "CPakManager::m_lock";
    case LockRank::kPakRefresh: return "CPakManager::m_refreshLock";
    case LockRank::kDataPack: return "CDataPack::m_lock";
    case LockRank::kDescriptorPool: return "FileDescriptorMgr::m_lock";
    case LockRank::kDescriptor: return "FileDesc::lock";
    case LockRank::kRegistryShard: return "HandleRegistry::Shard::lock";
    case LockRank::kHandleSlots: return "HandleSlots::m_lock";
    case LockRank::kReadRecorder: return "ReadRecorder::m_lock";
    case LockRank::kPlatformLeaf: return "a platform layer lock";
    }
    return "an unranked lock";
}

#if defined(ZK_LOCK_CHECK)
// The locks this thread holds, in the order it took them (so in rising rank).
struct HeldLocks {
    static constexpr int kMax = 16;
    struct Held {
        const void* lock;
        LockRank rank;
    } held[kMax];
    int count;
};
inline thread_local HeldLocks t_heldLocks = {};

[[noreturn]] inline void Fail(const char* what, LockRank taken, LockRank held) {
    fprintf(stderr, "lock order violation: %s %s (rank %d) while holding %s (rank %d)\n", what,
            RankName(taken), static_cast<int>(taken), RankName(held), static_cast<int>(held));
    fflush(stderr);
    abort();
}

// Called before the lock is taken, so that a violation aborts instead of deadlocking.
inline void Entering(const void* lock, LockRank rank) {
    HeldLocks& h = t_heldLocks;
    for (int i = 0; i < h.count; ++i)
        if (h.held[i].lock == lock) Fail("re-entering", rank, h.held[i].rank);
    if (h.count > 0 && static_cast<int>(h.held[h.count - 1].rank) >= static_cast<int>(rank))
        Fail("taking", rank, h.held[h.count - 1].rank);
    if (h.count == HeldLocks::kMax) Fail("taking too many locks, the last", rank, h.held[h.count - 1].rank);
    h.held[h.count++] = {lock, rank};
}

inline void Left(const void* lock) {
    HeldLocks& h = t_heldLocks;
    for (int i = h.count - 1; i >= 0; --i)
        if (h.held[i].lock == lock) {
            for (int j = i + 1; j < h.count; ++j) h.held[j - 1] = h.held[j];
            --h.count;
            return;
        }
    fprintf(stderr, "lock order violation: leaving %p, which this thread does not hold\n", lock);
    fflush(stderr);
    abort();
}
#else
inline void Entering(const void*, LockRank) {}
inline void Left(const void*) {}
#endif

}  // namespace zklock

#endif
