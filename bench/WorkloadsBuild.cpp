// Building a package from the small-files tree and the big member, against compress2 of
// the same slices, against zip -3, and against the same build with the syncs switched off
// (the cost of durable saves); and zkpack create's build on 1, 4 and 8 workers (-j N: the
// library's add on one thread, else zkpack's pipeline) against raw libdeflate on as many
// threads.
#include <cstdio>
#include <filesystem>

#include "BlockPipeline.h"
#include "ZkPackage.h"
#include "Peers.h"
#include "Series.h"
#include "SyncSwitch.h"
#include "Workloads.h"
#include "ZkOps.h"

namespace fs = std::filesystem;

void RunBuild(Bench& b) {
    const DataSet& d = b.data;
    uint64_t bytes = 0;
    for (const std::string& p : d.buildInputs) bytes += fs::file_size(p);
    const std::string package = "pkg/build";
    std::string zipPath = d.work + "/build.zip";
    auto build = [&] {
        fs::remove(d.base + "/" + package + ".zpd");
        fs::remove(d.base + "/" + package + ".zpi");
        return BuildPackage(package, {"st", d.bigName}) ? bytes : 0;
    };
    // zkpack create -j N: the files in the order given, named by their paths below src/. With
    // one worker zkpack adds each file through the library on its own thread
    // (ZkPackageAddFileAs); with more, through the pipeline of its workers.
    std::vector<SourceFile> sources;
    for (const std::string& p : d.buildInputs)
        sources.push_back(SourceFile{p, p.substr(d.src.size() + 1), fs::file_size(p)});
    auto buildOn = [&](unsigned workers) {
        fs::remove(d.base + "/" + package + ".zpd");
        fs::remove(d.base + "/" + package + ".zpi");
        IZkPackage* pkg = ZkPackageCreate();
        bool ok = pkg && pkg->CreatePackage(("../base/" + package).c_str()) == ZKPRESULT_OK;
        if (ok && workers == 1) {
            for (size_t i = 0; ok && i < sources.size(); ++i)
                ok = ZkPackageAddFileAs(pkg, sources[i].path.c_str(), sources[i].name.c_str()) == ZKPRESULT_OK;
        } else if (ok) {
            BlockPipeline pipeline(*pkg, sources, workers);
            for (size_t i = 0; ok && i < sources.size(); ++i) {
                FileRead read;
                int error = 0;
                ok = pipeline.Store(i, read, error) == ZKPRESULT_OK && read.present;
            }
        }
        ok = ok && pkg->SaveIndex() == ZKPRESULT_OK;
        if (pkg) pkg->Release();
        return ok ? bytes : uint64_t{0};
    };
    unsigned long long syncs = 0;  // in the last build with syncs on
    Series s("build");
    s.Add(
        true, "zk", bytes, 1e-6,
        [&] {
            unsigned long long before = syncswitch::Count();
            uint64_t work = build();
            syncs = syncswitch::Count() - before;
            return work;
        },
        true);
    s.Add(true, "zk-nosync", bytes, 1e-6, [&] {
        syncswitch::SetEnabled(false);
        uint64_t work = build();
        syncswitch::SetEnabled(true);
        return work;
    });
    s.Add(true, "compress2", bytes, 1e-6, [&] { return CompressSlices(d.buildInputs, 3); });
    s.Add(true, "libdeflate", bytes, 1e-6,
          [&] { return CompressSlices(d.buildInputs, 3, RawCodec::kLibdeflate); });
    for (unsigned workers : {1u, 4u, 8u})
        s.Add(true, "zk-j" + std::to_string(workers), bytes, 1e-6, [&buildOn, workers] { return buildOn(workers); },
              workers == 8);
    for (unsigned threads : {4u, 8u})
        s.Add(true, "libdeflate-" + std::to_string(threads), bytes, 1e-6,
              [&d, threads] { return CompressSlicesOn(d.buildInputs, 3, threads); });
    s.Add(true, "zip", bytes, 1e-6, [&] {
        fs::remove(zipPath);
        std::string cmd = "cd '" + d.src + "' && zip -3 -r -q '" + zipPath + "' st " + d.bigName;
        return system(cmd.c_str()) == 0 ? bytes : 0;
    });
    s.Run(b.config.slowRounds);
    printf("build: %llu syncs per build of %zu files%s\n", syncs, d.buildInputs.size(),
           syncs > 0 ? "" : " (the library's syncs do not reach zkbench's switch: syncs off is not measured)");
    AddRows(b, s,
            {
                {"build", "MB/s of input", "zk", "compress2 level 3", "compress2", "build-vs-compress2", 1.4},
                {"build", "MB/s of input", "zk", "libdeflate level 3", "libdeflate", "build-vs-libdeflate", 0},
                {"build", "MB/s of input", "zk", "zip -3 -r", "zip", "build-vs-zip", 0},
                // One worker: zkpack create -j 1, the library's add on one thread. By the clock
                // on a loaded machine a side on one thread gets whatever share of a core is
                // left to it (and the syncs wait for a disk others use too), so the goal is
                // taken by the processor time of a pass; the clock's row stands beside it.
                {"build 1 worker", "MB/s of input", "zk-j1", "libdeflate level 3", "libdeflate",
                 "build-1-worker-vs-libdeflate", 0},
                {"build 1 worker, processor time", "MB/s of input", "zk-j1", "libdeflate level 3, processor time",
                 "libdeflate", "build-1-worker-vs-libdeflate-processor-time", 0.90, true},
                {"build 4 workers", "MB/s of input", "zk-j4", "libdeflate level 3 on 4 threads", "libdeflate-4",
                 "build-4-workers-vs-libdeflate-4-threads", 0},
                {"build 4 workers", "MB/s of input", "zk-j4", "build 1 worker", "zk-j1", "build-4-vs-1-worker", 0},
                {"build 8 workers", "MB/s of input", "zk-j8", "build 1 worker", "zk-j1", "build-8-vs-1-worker", 0},
                {"build 8 workers", "MB/s of input", "zk-j8", "libdeflate level 3 on 8 threads", "libdeflate-8",
                 "build-8-workers-vs-libdeflate-8-threads", 0.8},
                // Syncs on at most 10 % slower: a rate at least 1 / 1.1 of the one without.
                {"build", "MB/s of input", "zk", "zk, syncs off", "zk-nosync", "build-syncs-vs-no-syncs", 0.91},
            });
    // Output: the package's data file against the streams compress2 makes of the same slices.
    uint64_t zlibBytes = 0;
    CompressSlices(d.buildInputs, 3, RawCodec::kZlib, &zlibBytes);
    std::error_code ec;
    uint64_t ours = fs::file_size(d.base + "/" + package + ".zpd", ec);
    if (!ec && zlibBytes)
        b.report.Note("build output: data file " + std::to_string(ours) + " bytes, compress2 level 3 of the " +
                      "same slices " + std::to_string(zlibBytes) + " bytes (ratio " +
                      std::to_string(static_cast<double>(ours) / zlibBytes) + ")");
    fs::remove(d.base + "/" + package + ".zpd");
    fs::remove(d.base + "/" + package + ".zpi");
    fs::remove(zipPath);
}

// A data pack of the first 4,000 small files saved at level 9 (each file one stream),
// against compressing the same files at level 9 with raw zlib and raw libdeflate.
void RunDataPackSave(Bench& b) {
    const DataSet& d = b.data;
    std::vector<std::string> paths;
    uint64_t bytes = 0;
    for (size_t i = 0; i < d.smallNames.size() && i < 4000; ++i) {
        paths.push_back(d.src + "/" + d.smallNames[i]);
        bytes += fs::file_size(paths.back());
    }
    const std::string directory = d.work + "/";
    Series s("dpack-save");
    s.Add(
        true, "zk", bytes, 1e-6,
        [&] {
            IDataPack* pack = DataPackCreate();
            if (!pack) return uint64_t{0};
            pack->SetName("save.pak");
            bool ok = true;
            for (size_t i = 0; i < paths.size() && ok; ++i)
                ok = pack->AddFile(d.smallNames[i].c_str(), paths[i].c_str());
            ok = ok && pack->SavePack(directory.c_str());
            pack->Release();
            fs::remove(directory + "save.pak");
            return ok ? bytes : 0;
        },
        true);
    s.Add(true, "compress2", bytes, 1e-6, [&] { return CompressSlices(paths, 9); });
    s.Add(true, "libdeflate", bytes, 1e-6, [&] { return CompressSlices(paths, 9, RawCodec::kLibdeflate); });
    s.Run(b.config.slowRounds);
    AddRows(b, s,
            {
                {"dpack-save level 9", "MB/s of input", "zk", "compress2 level 9", "compress2",
                 "dpack-save-vs-compress2", 0},
                {"dpack-save level 9", "MB/s of input", "zk", "libdeflate level 9", "libdeflate",
                 "dpack-save-vs-libdeflate", 0},
            });
}
