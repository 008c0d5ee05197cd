#include "PaksBuild.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

// The paks whose files a worker has read and compressed, on their way to a saver. Bounded,
// so that at most capacity prepared paks wait whatever the workers' lead.
class SaveQueue {
public:
    explicit SaveQueue(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {}
    // Hands the pack of job i over, waiting while the queue is full.
    void Put(size_t i, IDataPack* pack) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_waiting.size() < m_capacity; });
        m_waiting.emplace_back(i, pack);
        m_changed.notify_all();
    }
    // The next pack to save; false once the queue is closed and empty.
    bool Take(size_t& i, IDataPack*& pack) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_closed || !m_waiting.empty(); });
        if (m_waiting.empty()) return false;
        i = m_waiting.front().first;
        pack = m_waiting.front().second;
        m_waiting.pop_front();
        m_changed.notify_all();
        return true;
    }
    // No more packs come.
    void Close() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    const size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_changed;  // a pack put or taken, or the queue closed
    std::deque<std::pair<size_t, IDataPack*>> m_waiting;  // guarded by m_lock
    bool m_closed = false;                                // guarded by m_lock
};

// Queues the pak's files in its own data pack object and reads and compresses them (the
// CPU work of its save); null with job.error set when that fails.
IDataPack* PreparePak(PakJob& job) {
    const LayoutPak& pak = *job.pak;
    IDataPack* pack = DataPackCreate();
    if (!pack) {
        job.error = pak.name + ": cannot make a data pack object";
        return nullptr;
    }
    pack->SetName(pak.name.c_str());
    for (const LayoutFile& file : pak.files) {
        if (!pack->AddFile(file.name.c_str(), file.source.c_str())) {
            job.error = pak.name + ": cannot add " + file.source + " as " + file.name;
            pack->Release();
            return nullptr;
        }
    }
    if (!DataPackCompressQueued(pack)) {
        job.error = pak.name + ": its files cannot be read in full or compressed";
        pack->Release();
        return nullptr;
    }
    return pack;
}

// Writes the prepared pak through SavePack (durable when it returns) and hashes what was
// written.
void SavePak(const std::string& pakDirectory, PakJob& job, IDataPack* pack) {
    bool saved = pack->SavePack(pakDirectory.c_str());
    pack->Release();
    std::string path = pakDirectory + job.pak->name;
    if (!saved) {
        job.error = path + ": the data pack cannot be written";
        return;
    }
    job.entry.path = "pak/" + job.pak->name;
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
    // Each fails harmlessly where it exists; the names of those made reach the disk below.
    const bool madeGame = zkplat::MakeDirectory(game.c_str());
    bool madeBelow = zkplat::MakeDirectory((game + "/pak").c_str());
    madeBelow = zkplat::MakeDirectory((game + "/PXCategroy").c_str()) || madeBelow;
    for (const char* directory : {"/pak", "/PXCategroy"}) {
        zkplat::PathInfo info;
        if (!zkplat::FindFirst((game + directory).c_str(), &info) || !info.isDirectory) {
            error = game + directory + ": cannot make the directory";
            return false;
        }
    }
    const std::string pakDirectory = game + "/pak/";
    const std::string indexPath = game + "/" + kManifestIndexPath;
    const std::string manifestPath = game + "/" + kManifestPath;
    const std::string index = PakIndexOfLayout(layout);

    std::vector<PakJob> jobs;
    for (const LayoutCategory& category : layout.categories)
        for (const LayoutPak& pak : category.paks) {
            jobs.emplace_back();
            jobs.back().pak = &pak;
            result.files += pak.files.size();
            for (const LayoutFile& file : pak.files) result.inputBytes += file.size;
        }

    // The workers read and compress the paks' files; the savers write each pak through its
    // SavePack and wait on its syncs, while the workers go on with the next paks.
    size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), std::max<size_t>(jobs.size(), 1));
    SaveQueue prepared(threads);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            size_t i = next++;
            if (i >= jobs.size() || failed) return;
            IDataPack* pack = PreparePak(jobs[i]);
            if (!pack) {
                failed = true;
                return;
            }
            prepared.Put(i, pack);
        }
    };
    // Done by the first saver while the workers prepare the first paks: the names of the
    // directories made, and the index (it depends on the layout alone) written beside its
    // place and synced. It takes its place only once every pak is durable.
    std::string earlyError;
    auto early = [&] {
        if ((madeGame && !zkplat::SyncParentDirectory(game.c_str())) ||
            (madeBelow && !zkplat::SyncParentDirectory((game + "/pak").c_str())))
            earlyError = game + ": the directories made cannot be synced";
        else if (!WriteSyncedTemporary(indexPath, index))
            earlyError = indexPath + ": cannot write the category index";
        if (!earlyError.empty()) failed = true;
    };
    std::mutex progressLock;
    size_t finished = 0;  // guarded by progressLock
    auto save = [&](bool first) {
        if (first) early();
        size_t i;
        IDataPack* pack;
        while (prepared.Take(i, pack)) {
            if (failed) {  // the build stops: what is not written yet stays unwritten
                pack->Release();
                continue;
            }
            SavePak(pakDirectory, jobs[i], pack);
            if (!jobs[i].done) failed = true;
            std::lock_guard<std::mutex> hold(progressLock);
            ++finished;
            if (progress) progress(finished, jobs.size(), jobs[i].pak->name);
        }
    };
    std::vector<std::thread> savers, pool;
    for (size_t t = 0; t < threads; ++t) savers.emplace_back(save, t == 0);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    prepared.Close();
    for (std::thread& thread : savers) thread.join();
    error = earlyError;
    for (const PakJob& job : jobs)
        if (error.empty() && !job.error.empty()) error = job.error;
    if (!error.empty()) {
        zkplat::RemoveFile((indexPath + ".tmp").c_str());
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
    std::string manifest;
    if (!FormatManifest(result.manifest, manifest, error)) {
        zkplat::RemoveFile((indexPath + ".tmp").c_str());
        return false;
    }
    // Every pak is durable: the index takes its place while the manifest is written beside
    // its own, which it takes once the index is durable.
    bool indexPlaced = false;
    std::thread placeIndex([&] { indexPlaced = PlaceSyncedTemporary(indexPath); });
    bool manifestWritten = WriteSyncedTemporary(manifestPath, manifest);
    placeIndex.join();
    if (!indexPlaced) {
        if (manifestWritten) zkplat::RemoveFile((manifestPath + ".tmp").c_str());
        error = indexPath + ": cannot write the category index";
        return false;
    }
    if (!manifestWritten || !PlaceSyncedTemporary(manifestPath)) {
        error = manifestPath + ": cannot write the manifest";
        return false;
    }
    return true;
}
