/*
 * Wraps the library's calls in one-call steps for the workloads: a restart with chosen packages
 * open, then reads by three routes. The readers need a prior start and report bytes, so 0 means
 * failure or an empty file alike.
 */
#include "ZkOps.h"

#include "ZkPackage.h"

bool ZkStart(const DataSet& data, const std::vector<std::string>& packages, bool twoBases) {
    ZkPackagesShutdown();
    // The library keeps these two pointers without copying the text, so data must stay alive and
    // unchanged until the next shutdown.
    ZkPackagesInit((twoBases ? data.otherBase : data.base).c_str(), data.base.c_str());
    for (const std::string& p : packages)
        if (ZkPackagesOpen(p.c_str()) != ZKPRESULT_OK) return false;
    return true;
}

bool ZkStartPaks(const DataSet& data) {
    return ZkStart(data, {}) && SetupPakManager(data.game.c_str());
}

uint64_t ZkReadWhole(const std::string& name, std::vector<unsigned char>& buffer) {
    void* h = nullptr;
    if (ZkFOpen(name.c_str(), h) != ZKPRESULT_OK) return 0;
    unsigned long len = ZkFGetLen(h);
    // The buffer only grows, so a caller that reuses it pays for allocation just when a larger
    // file comes.
    if (buffer.size() < len) buffer.resize(len);
    int n = ZKFRead(buffer.data(), 1, len, h);
    ZkFClose(h);
    return n == static_cast<int>(len) ? len : 0;
}

uint64_t ZkReadChunks(const std::string& name, size_t chunk) {
    void* h = nullptr;
    if (ZkFOpen(name.c_str(), h) != ZKPRESULT_OK) return 0;
    unsigned long len = ZkFGetLen(h);
    std::vector<unsigned char> buf(chunk);
    uint64_t total = 0;
    // Packed files refuse a read that runs past their end, so the last read is cut.
    while (total < len) {
        // With a length of 10000 and a chunk of 4096 the reads are 4096, 4096 and 1808.
        unsigned long want = len - total < chunk ? len - total : chunk;
        int n = ZKFRead(buf.data(), 1, want, h);
        if (n <= 0) break;
        total += n;
    }
    ZkFClose(h);
    return total == len ? total : 0;
}

uint64_t ZkDump(const std::string& name) {
    void* block = nullptr;
    unsigned long size = 0;
    if (ZkFDump(name.c_str(), block, size) != ZKPRESULT_OK) return 0;
    ZkFUndump(block);
    return size;
}
