// Helpers for tests that drive the platform layer's fault switch.
#ifndef ZK_TESTS_SUPPORT_FAULTS_H
#define ZK_TESTS_SUPPORT_FAULTS_H

#include "common/platform_faults.h"

// Disarms the switch when the scope ends, however the test leaves it.
struct FaultsOff {
    FaultsOff() = default;
    FaultsOff(const FaultsOff&) = delete;
    FaultsOff& operator=(const FaultsOff&) = delete;
    ~FaultsOff() { zkplat::faults::Disarm(); }
};

#endif
