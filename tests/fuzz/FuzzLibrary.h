// One run of a fuzz target through the exported functions: the library starts with the
// work directory as both base directories and is shut down again after the run.
#ifndef ZK_TESTS_FUZZ_FUZZLIBRARY_H
#define ZK_TESTS_FUZZ_FUZZLIBRARY_H

#include <string>

class FuzzLibraryRun {
public:
    explicit FuzzLibraryRun(const std::string& dir);
    ~FuzzLibraryRun();
    FuzzLibraryRun(const FuzzLibraryRun&) = delete;
    FuzzLibraryRun& operator=(const FuzzLibraryRun&) = delete;
};

#endif
