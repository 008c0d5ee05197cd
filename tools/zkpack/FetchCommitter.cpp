/*
 * Runs a pipeline of two stages over queues that share one lock. Commit queues an item in
 * m_toSync, one of eight sync threads syncs and closes its file and moves it to m_toPlace, and the
 * single placing thread takes everything there as one batch and leaves the results in m_done for
 * TakeDone. A failure travels along in the item's error, and later steps pass over an item that
 * has one. No file work is done while the lock is held.
 */
#include "FetchCommitter.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "common/platform.h"

namespace {

// Syncs that run at once.
constexpr int kSyncThreads = 8;

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The directory part of a path, with its separator ("a/b/c" -> "a/b/").
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// The threads start in the body, once the members they use are constructed.
FetchCommitter::FetchCommitter(DownloadListFile& list) : m_list(list) {
    for (int i = 0; i < kSyncThreads; ++i) m_syncers.emplace_back(&FetchCommitter::Sync, this);
    m_placer = std::thread(&FetchCommitter::Place, this);
}

FetchCommitter::~FetchCommitter() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so that a thread between testing its condition and going to sleep
        // cannot miss it.
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& syncer : m_syncers) syncer.join();
    m_placer.join();
}

void FetchCommitter::Commit(size_t job, std::unique_ptr<zkplat::WritableFile> file, const std::string& partial,
                            const std::string& target, const std::string& listLine) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_toSync.push_back({job, std::move(file), partial, target, listLine, ""});
    }
    m_changed.notify_all();
}

std::vector<FetchCommitter::Done> FetchCommitter::TakeDone() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Done> done;
    done.swap(m_done);
    return done;
}

void FetchCommitter::Sync() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_stop || !m_toSync.empty(); });
        if (m_toSync.empty()) return;  // stopping, and nothing is left
        Item item = std::move(m_toSync.front());
        m_toSync.pop_front();
        // While its file is being synced the item is in neither queue; this count keeps the
        // placing thread from ending before the item arrives.
        ++m_syncing;
        hold.unlock();
        if (!item.file->Sync()) item.error = SystemError("cannot be synced");
        // The sync error is turned into text before Close can change errno, and a close error does
        // not replace it.
        if (!item.file->Close() && item.error.empty()) item.error = SystemError("cannot be closed");
        item.file.reset();
        hold.lock();
        --m_syncing;
        m_toPlace.push_back(std::move(item));
        m_changed.notify_all();
    }
}

void FetchCommitter::Place() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] {
            return !m_toPlace.empty() || (m_stop && m_toSync.empty() && m_syncing == 0);
        });
        if (m_toPlace.empty()) return;  // stopping, and every item is placed
        std::vector<Item> batch;
        batch.swap(m_toPlace);
        hold.unlock();
        PlaceBatch(batch);
        hold.lock();
        for (const Item& item : batch) m_done.push_back({item.job, item.error});
    }
}

void FetchCommitter::PlaceBatch(std::vector<Item>& batch) {
    // SyncParentDirectory takes the path of a file, so one renamed file stands for its directory:
    // a/x.pak and a/y.pak need a single sync.
    std::map<std::string, std::string> directories;  // directory -> a file renamed there
    for (Item& item : batch) {
        if (item.error.empty() && !zkplat::RenameOver(item.partial.c_str(), item.target.c_str()))
            item.error = SystemError("cannot be renamed into place");
        if (item.error.empty()) directories[DirectoryOf(item.target)] = item.target;
    }
    // A rename reaches the disk with a sync of its directory, before any line names the file.
    for (const auto& [directory, renamed] : directories) {
        if (zkplat::SyncParentDirectory(renamed.c_str())) continue;
        std::string error = SystemError("its directory cannot be synced");
        for (Item& item : batch)
            if (item.error.empty() && DirectoryOf(item.target) == directory) item.error = error;
    }
    std::vector<std::string> lines;
    for (const Item& item : batch)
        if (item.error.empty() && !item.listLine.empty()) lines.push_back(item.listLine);
    std::string listError;
    // On failure the files are already renamed, but those with a line are reported as failed,
    // since the list does not name them.
    if (m_list.Append(lines, listError)) return;
    for (Item& item : batch)
        if (item.error.empty() && !item.listLine.empty())
            item.error = "the download list cannot be written: " + listError;
}
