// zkconsumer DIR PACKAGE MEMBER: writes the member of the package DIR/PACKAGE to standard
// output through the file API, as a game client reads it.
#include <ZkPackage.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zkconsumer DIR PACKAGE MEMBER\n");
        return 2;
    }
    ZkPackagesInit(argv[1], argv[1]);
    if (ZkPackagesOpen(argv[2]) != ZKPRESULT_OK) return 1;
    void* data = nullptr;
    unsigned long size = 0;
    ZKPRESULT result = ZkFDump(argv[3], data, size);
    if (result != ZKPRESULT_OK) {
        std::fprintf(stderr, "zkconsumer: %s: result %d\n", argv[3], result);
        return 1;
    }
    std::fwrite(data, 1, size, stdout);
    ZkFUndump(data);
    ZkPackagesShutdown();
    return 0;
}
