// A program placed in a directory of its own with a sibling library (or none) beside it;
// the library looks for the sibling beside this program's file.
//   bridge_host open <archive> <member>: prints what seeking to 3 and reading the rest give
//   bridge_host init <times>: calls ZkPackagesInit that often, prints the sibling's counters
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZkPackage.h"
#include "bridge/SiblingSymbols.h"
#include "common/platform.h"

namespace {

long SiblingCounter(const char* what) {
    char own[4096];
    if (!zkplat::OwnModulePath(own, sizeof own)) return -2;
    std::string path = own;
    path = path.substr(0, path.find_last_of('/') + 1) + kSiblingFileName;
    void* library = zkplat::LibraryLoad(path.c_str());  // the copy the bridge holds
    auto counter = reinterpret_cast<long (*)(const char*)>(zkplat::LibrarySymbol(library, "ZkWdfCounter"));
    long value = counter ? counter(what) : -2;
    zkplat::LibraryFree(library);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "open") == 0) {
        ZkPackagesInit(".", ".");
        ZKPRESULT opened = ZkPackagesOpen(argv[2]);
        void* handle = nullptr;
        ZKPRESULT result = ZkFOpen(argv[3], handle);
        bool seek = ZkFSeek(handle, 3, ZKSEEKMODE_SET);
        unsigned long tell = ZkFTell(handle);
        char buffer[256] = {0};
        int read = ZKFRead(buffer, 1, ZkFGetLen(handle) - tell, handle);
        printf("archive=%d open=%d seek=%d tell=%lu read=%d data=%s\n", opened, result, seek,
               tell, read, buffer);
        ZkFClose(handle);
        ZkPackagesShutdown();
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "init") == 0) {
        for (int i = atoi(argv[2]); i > 0; --i) ZkPackagesInit(".", ".");
        printf("versionCalls=%ld initCalls=%ld\n", SiblingCounter("versionCalls"),
               SiblingCounter("initCalls"));
        return 0;
    }
    fprintf(stderr, "usage: bridge_host open <archive> <member> | init <times>\n");
    return 2;
}
