// The library's lock: a recursive critical section, always taken through a scoped CMyLock.
//
// Lock order. Where a thread holds two locks at once, it took them in this order; never
// the other way round:
//
//   CZkFileMainMgr::m_initLock   the building of the stores (a first call): any of the
//                                locks below may be taken while it is held
//
//   CZkFile::m_lock          an entry's handle table
//     -> CZkPackage::m_cs    its package's data file position, block buffers, error text
//
//   CPakManager::m_lock      setup (a failed setup destroys the packs it made)
//     -> CPakManager::m_refreshLock   the download list as a refresh last read it (a
//                                     refresh takes it first)
//       -> CDataPack::m_lock   a pack's stream, its handle table, its pak record's flags
//         -> FileDescriptorMgr::m_lock   the pool of pack-file streams and its counters
//           -> FileDesc::lock            one pooled stream and its use count (a bind of an
//                                        open stream and an unbind take it alone)
//
//   HandleRegistry::Shard::lock   one shard of the handle registry: a leaf, nothing else
//                                 (not even another shard) is taken while it is held, and
//                                 it is never held while a store works.
//
//   The power-cut simulator's lock (platform layer's test build only) is a leaf taken inside
//   the platform layer's file calls, under any of the locks above. So is the POSIX
//   resolver's lock (its listing cache), never held together with the simulator's.
//
// The package set and the pak system share no lock. The main manager's routing, the package
// set's list, the bridge and shutdown take none (initialisation takes only its own, so that
// first calls on several threads build one set of stores): the host opens and closes
// packages, sets priorities, sets up the pak system and shuts down while no other thread is
// inside the library. Where a lock covers less than this says, the field's comment says so.
#ifndef ZK_COMMON_CMYCS_H
#define ZK_COMMON_CMYCS_H

#include "common/ThreadAnnotations.h"
#include "common/platform.h"

class ZK_CAPABILITY("mutex") CMyCs {
public:
    CMyCs() : m_cs(zkplat::CsCreate()) {}
    virtual ~CMyCs() { zkplat::CsDelete(m_cs); }
    CMyCs(const CMyCs&) = delete;
    CMyCs& operator=(const CMyCs&) = delete;
    void Enter() ZK_ACQUIRE() { zkplat::CsEnter(m_cs); }
    void Leave() ZK_RELEASE() { zkplat::CsLeave(m_cs); }

private:
    zkplat::CriticalSection* m_cs;
};

class ZK_SCOPED_CAPABILITY CMyLock {
public:
    explicit CMyLock(CMyCs& cs) ZK_ACQUIRE(cs) : m_cs(cs) { m_cs.Enter(); }
    virtual ~CMyLock() ZK_RELEASE() { m_cs.Leave(); }
    CMyLock(const CMyLock&) = delete;
    CMyLock& operator=(const CMyLock&) = delete;

private:
    CMyCs& m_cs;
};

#endif
