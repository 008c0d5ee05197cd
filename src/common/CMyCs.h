// The library's lock: a recursive critical section, always taken through a scoped CMyLock.
#ifndef ZK_COMMON_CMYCS_H
#define ZK_COMMON_CMYCS_H

#include "common/platform.h"

class CMyCs {
public:
    CMyCs() : m_cs(zkplat::CsCreate()) {}
    virtual ~CMyCs() { zkplat::CsDelete(m_cs); }
    CMyCs(const CMyCs&) = delete;
    CMyCs& operator=(const CMyCs&) = delete;
    void Enter() { zkplat::CsEnter(m_cs); }
    void Leave() { zkplat::CsLeave(m_cs); }

private:
    zkplat::CriticalSection* m_cs;
};

class CMyLock {
public:
    explicit CMyLock(CMyCs& cs) : m_cs(cs) { m_cs.Enter(); }
    virtual ~CMyLock() { m_cs.Leave(); }
    CMyLock(const CMyLock&) = delete;
    CMyLock& operator=(const CMyLock&) = delete;

private:
    CMyCs& m_cs;
};

#endif
