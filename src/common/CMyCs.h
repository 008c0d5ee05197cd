// The library's lock: a recursive critical section, always taken through a scoped CMyLock.
// Each lock has a rank; common/LockOrder.h gives the order in which a thread takes them.
#ifndef ZK_COMMON_CMYCS_H
#define ZK_COMMON_CMYCS_H

#include "common/LockOrder.h"
#include "common/ThreadAnnotations.h"
#include "common/platform.h"

class ZK_CAPABILITY("mutex") CMyCs {
public:
    explicit CMyCs(LockRank rank) : m_cs(zkplat::CsCreate()), m_rank(rank) {}
    virtual ~CMyCs() { zkplat::CsDelete(m_cs); }
    CMyCs(const CMyCs&) = delete;
    CMyCs& operator=(const CMyCs&) = delete;
    void Enter() ZK_ACQUIRE() {
        zklock::Entering(this, m_rank);
        zkplat::CsEnter(m_cs);
    }
    void Leave() ZK_RELEASE() {
        zkplat::CsLeave(m_cs);
        zklock::Left(this);
    }

private:
    zkplat::CriticalSection* m_cs;
    const LockRank m_rank;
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
