// The libFuzzer entry point of one target program.
#ifndef ZK_TESTS_FUZZ_FUZZENTRY_H
#define ZK_TESTS_FUZZ_FUZZENTRY_H

#include "fuzz/FuzzTargets.h"

// Runs body on the input in the process's work directory; aborts on a contradiction.
int RunFuzzInput(FuzzBody body, const uint8_t* data, size_t size);

#define ZK_FUZZ_ENTRY_POINT(body)                                                \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {   \
        return RunFuzzInput(body, data, size);                                  \
    }

#endif
