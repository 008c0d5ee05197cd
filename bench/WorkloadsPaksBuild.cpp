// zkpack paks build of the data set's paks on N workers (each pak through its own data pack
// object and SavePack, then the index and the manifest with every pak's SHA-256), against
// raw libdeflate level 9 compressing the same files on the same N threads (each file one
// stream, as a data pack stores it).
#include <libdeflate.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "PakLayout.h"
#include "PaksBuild.h"
#include "Series.h"
#include "SyncSwitch.h"
#include "Workloads.h"

namespace fs = std::filesystem;

namespace {

// Reads every file of the paks and compresses it at level 9 on threads threads; the bytes read.
uint64_t CompressPakFiles(const std::vector<std::vector<std::string>>& paks, int threads) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
        std::vector<unsigned char> in, out;
        for (size_t p; (p = next++) < paks.size() && compressor;) {
            for (const std::string& path : paks[p]) {
                FILE* f = fopen(path.c_str(), "rb");
                if (!f) {
                    failed = true;
                    continue;
                }
                in.resize(static_cast<size_t>(fs::file_size(path)));
                size_t n = in.empty() ? 0 : fread(in.data(), 1, in.size(), f);
                fclose(f);
                out.resize(libdeflate_zlib_compress_bound(compressor, n));
                if (n != in.size() || (n && !libdeflate_zlib_compress(compressor, in.data(), n, out.data(), out.size())))
                    failed = true;
                total += n;
            }
        }
        if (!compressor) failed = true;
        libdeflate_free_compressor(compressor);
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    return failed ? 0 : total.load();
}

}  // namespace

void RunPaksBuild(Bench& b) {
    const DataSet& d = b.data;
    const int workers = b.config.threads;
    // The layout of the data set's paks: one category, each pak its own tree.
    std::string layoutFile = d.src + "/paks-layout.txt";
    std::string layoutText = "category 1\n";
    std::vector<std::vector<std::string>> sources;
    uint64_t bytes = 0;
    for (size_t p = 0; p < d.pakNames.size(); ++p) {
        layoutText += "pak " + d.pakNames[p] + "\n";
        sources.emplace_back();
        for (const std::string& name : d.pakFiles[p]) {
            layoutText += name + "\n";
            sources.back().push_back(d.src + "/" + name);
            bytes += SizeOf(sources.back().back());
        }
    }
    FILE* f = fopen(layoutFile.c_str(), "w");
    if (!f) return;
    fputs(layoutText.c_str(), f);
    fclose(f);
    PakGameLayout layout;
    std::string error;
    bool read = ReadPakLayout(layoutFile, layout, error);
    if (!read) fprintf(stderr, "paks-build: %s\n", error.c_str());
    const std::string game = d.work + "/paks-build";

    // Every build starts from an empty game directory; clearing the last one is not timed.
    auto clear = [&] { fs::remove_all(game); };
    Series s("paks-build");
    s.Add(
        read, "zk", bytes, 1e-6,
        [&]() -> uint64_t {
            PaksBuildResult result;
            std::string why;
            if (!BuildPaks(game, layout, workers, result, why)) {
                fprintf(stderr, "paks-build: %s\n", why.c_str());
                return 0;
            }
            return result.inputBytes;
        },
        true, clear);
    // Where the time goes: the same build with the syncs switched off, and on one worker.
    s.Add(read, "zk-nosync", bytes, 1e-6, [&]() -> uint64_t {
        PaksBuildResult result;
        std::string why;
        syncswitch::SetEnabled(false);
        bool built = BuildPaks(game, layout, workers, result, why);
        syncswitch::SetEnabled(true);
        return built ? result.inputBytes : 0;
    }, false, clear);
    s.Add(read, "zk-1", bytes, 1e-6, [&]() -> uint64_t {
        PaksBuildResult result;
        std::string why;
        return BuildPaks(game, layout, 1, result, why) ? result.inputBytes : 0;
    }, false, clear);
    s.Add(true, "libdeflate", bytes, 1e-6, [&] { return CompressPakFiles(sources, workers); });
    s.Add(true, "libdeflate-1", bytes, 1e-6, [&] { return CompressPakFiles(sources, 1); });
    s.Run(b.config.slowRounds);
    std::string row = "paks build on " + std::to_string(workers) + " workers";
    b.report.Add({row, "MB/s of input", s.Rate("zk"), "raw libdeflate level 9 on the same threads",
                  s.Rate("libdeflate"), "paks-build-vs-libdeflate", 0.8, s.Peak("zk")});
    b.report.Add({row, "MB/s of input", s.Rate("zk"), "the same build, syncs off", s.Rate("zk-nosync"),
                  "paks-build-syncs-vs-no-syncs", 0, s.Peak("zk")});
    b.report.Add({"paks build on 1 worker", "MB/s of input", s.Rate("zk-1"), "raw libdeflate level 9 on 1 thread",
                  s.Rate("libdeflate-1"), "paks-build-one-worker-vs-libdeflate", 0, -1});
    fs::remove_all(game);
    fs::remove(layoutFile);
}
