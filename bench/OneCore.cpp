/*
 * Saves the thread's affinity mask, then narrows it to one core; m_core stays -1 on failure, so
 * the destructor restores only what was changed.
 */
#include "OneCore.h"

OneCore::OneCore() {
    CPU_ZERO(&m_before);
    if (sched_getaffinity(0, sizeof m_before, &m_before) != 0) return;
    int core = CPU_SETSIZE - 1;
    while (core >= 0 && !CPU_ISSET(core, &m_before)) --core;
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) m_core = core;
}

OneCore::~OneCore() {
    if (m_core >= 0) sched_setaffinity(0, sizeof m_before, &m_before);
}
