// Files of ready paks through ZkFDump against raw libdeflate and uncompress of the same streams.
#include <memory>

#include "ZkPackage.h"
#include "Peers.h"
#include "Series.h"
#include "Workloads.h"
#include "ZkOps.h"

void RunPaks(Bench& b) {
    const DataSet& d = b.data;
    // Held until the function returns, because the lambdas of both peer sides read these streams
    // by reference during s.Run.
    std::vector<std::unique_ptr<RawStreams>> raw;
    uint64_t bytes = 0;
    bool rawOk = true;
    for (const std::string& pak : d.pakNames) {
        std::string path = d.game + "/pak/" + pak;
        raw.push_back(std::make_unique<RawStreams>(path, ReadDataPackStreams(path)));
        // One pak that fails clears the flag for good, and with it all three sides, since they are
        // compared over the same set of paks.
        rawOk = rawOk && raw.back()->Ok();
        // Work is counted in unpacked bytes, whatever the stored size; with the scale of 1e-6,
        // 250,000,000 unpacked bytes count as 250 MB.
        for (const StoredStream& st : raw.back()->Streams()) bytes += st.unpacked;
    }
    // The short circuit leaves the library unstarted when a pak could not be read raw.
    bool zk = rawOk && ZkStartPaks(d);
    Series s("paks");
    s.Add(
        zk, "zk", bytes, 1e-6,
        [&] {
            uint64_t total = 0;
            for (const auto& files : d.pakFiles)
                for (const std::string& n : files) total += ZkDump(n);
            return total;
        },
        true);
    s.Add(rawOk, "uncompress", bytes, 1e-6, [&] {
        uint64_t total = 0;
        for (const auto& r : raw) total += r->InflateAll();
        return total;
    });
    s.Add(rawOk, "libdeflate", bytes, 1e-6, [&] {
        uint64_t total = 0;
        for (const auto& r : raw) total += r->InflateAll(RawCodec::kLibdeflate);
        return total;
    });
    s.Run(b.config.rounds);
    AddRows(b, s,
            {
                {"paks", "MB/s", "zk", "libdeflate", "libdeflate", "paks-vs-libdeflate", 0.85},
                {"paks", "MB/s", "zk", "uncompress", "uncompress", "paks-vs-uncompress", 1.5},
            });
}
