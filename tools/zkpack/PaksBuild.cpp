#include "PaksBuild.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "DiskFiles.h"
#include "PakIndexWriter.h"
#include "Sha256.h"
#include "ZkPackage.h"
#include "common/platform.h"

namespace {

struct PakJob {
    const LayoutPak* pak;
    bool done = false;
    std::string error;
    ManifestEntry entry;
};

// Writes one pak through its own data pack object and hashes what was written.
void BuildOne(const std::string& pakDirectory, PakJob& job) {
    const LayoutPak& pak = *job.pak;
    IDataPack* pack = DataPackCreate();
    if (!pack) {
        job.error = pak.name + ": cannot make a data pack object";
        return;
    }
    pack->SetName(pak.name.c_str());
    for (const LayoutFile& file : pak.files) {
        if (!pack->AddFile(file.name.c_str(), file.source.c_str())) {
            job.error = pak.name + ": cannot add " + file.source + " as " + file.name;
            pack->Release();
            return;
        }
    }
    bool saved = pack->SavePack(pakDirectory.c_str());
    pack->Release();
    std::string path = pakDirectory + pak.name;
    if (!saved) {
        job.error = path + ": the data pack cannot be written";
        return;
    }
    job.entry.path = "pak/" + pak.name;
    if (!Sha256OfFile(path, job.entry.sha256, job.entry.size, job.error)) return;
    job.done = true;
}

}  // namespace

std::string PakIndexOfLayout(const PakGameLayout& layout) {
    PakIndexWriter index;
    for (const LayoutCategory& category : layout.categories) {
        index.Category(category.id);
        for (const LayoutPak& pak : category.paks) {
            index.Pak(pak.name);
            for (const LayoutFile& file : pak.files) index.File(file.name);
        }
    }
    return index.Bytes();
}

bool BuildPaks(const std::string& game, const PakGameLayout& layout, int workers,
               PaksBuildResult& result, std::string& error,
               const std::function<void(size_t done, size_t total, const std::string& pak)>& progress) {
    result = PaksBuildResult();
    zkplat::MakeDirectory(game.c_str());  // each fails harmlessly where it exists
    zkplat::MakeDirectory((game + "/pak").c_str());
    zkplat::MakeDirectory((game + "/PXCategroy").c_str());
    for (const char* directory : {"/pak", "/PXCategroy"}) {
        zkplat::PathInfo info;
        if (!zkplat::FindFirst((game + directory).c_str(), &info) || !info.isDirectory) {
            error = game + directory + ": cannot make the directory";
            return false;
        }
    }
    const std::string pakDirectory = game + "/pak/";

    std::vector<PakJob> jobs;
    for (const LayoutCategory& category : layout.categories)
        for (const LayoutPak& pak : category.paks) {
            jobs.emplace_back();
            jobs.back().pak = &pak;
            result.files += pak.files.size();
            for (const LayoutFile& file : pak.files) result.inputBytes += file.size;
        }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex progressLock;
    size_t finished = 0;
    auto work = [&] {
        for (;;) {
            size_t i = next++;
            if (i >= jobs.size() || failed) return;
            BuildOne(pakDirectory, jobs[i]);
            if (!jobs[i].done) failed = true;
            std::lock_guard<std::mutex> hold(progressLock);
            ++finished;
            if (progress) progress(finished, jobs.size(), jobs[i].pak->name);
        }
    };
    size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), std::max<size_t>(jobs.size(), 1));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    for (const PakJob& job : jobs)
        if (!job.error.empty()) {
            error = job.error;
            return false;
        }

    std::string index = PakIndexOfLayout(layout);
    std::string indexPath = game + "/" + kManifestIndexPath;
    if (!WriteFileDurably(indexPath, index)) {
        error = indexPath + ": cannot write the category index";
        return false;
    }
    Sha256 sum;
    sum.Update(index.data(), index.size());
    result.manifest.push_back({kManifestIndexPath, index.size(), sum.HexDigest()});
    std::vector<ManifestEntry> paks;
    for (const PakJob& job : jobs) paks.push_back(job.entry);
    std::sort(paks.begin(), paks.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    result.manifest.insert(result.manifest.end(), paks.begin(), paks.end());
    for (const ManifestEntry& entry : result.manifest) result.outputBytes += entry.size;
    result.paks = jobs.size();
    return WriteManifest(game + "/" + kManifestPath, result.manifest, error);
}
