// Holds the calling thread, and every program it starts meanwhile, to one core. A round trip
// through a FUSE daemon on another core costs that core's wake-up from idle, which on a
// quiet machine is several times the work of the request (and on a busy one next to
// nothing): on one core both sides of the mount-tree workload hand requests over without it.
#ifndef ZKBENCH_ONECORE_H
#define ZKBENCH_ONECORE_H

#include <sched.h>

class OneCore {
public:
    OneCore();   // the highest core the thread may run on
    ~OneCore();  // the thread may run where it could before
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    int Core() const { return m_core; }  // -1 when the thread could not be held

private:
    cpu_set_t m_before;
    int m_core = -1;
};

#endif
