#include "FetchCommitter.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "common/platform.h"

namespace {

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The directory part of a path, with its separator ("a/b/c" -> "a/b/").
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FetchCommitter::FetchCommitter(DownloadListFile& list)
    : m_list(list), m_worker(&FetchCommitter::Work, this) {}

FetchCommitter::~FetchCommitter() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

void FetchCommitter::Commit(size_t job, FILE* stream, const std::string& partial,
                            const std::string& target, const std::string& listLine) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back({job, stream, partial, target, listLine});
    }
    m_changed.notify_all();
}

std::vector<FetchCommitter::Done> FetchCommitter::TakeDone() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Done> done;
    done.swap(m_done);
    return done;
}

void FetchCommitter::Drain() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_queue.empty() && !m_busy; });
}

void FetchCommitter::Work() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, and nothing is left
        std::vector<Item> batch(m_queue.begin(), m_queue.end());
        m_queue.clear();
        m_busy = true;
        hold.unlock();
        std::vector<Done> done;
        CommitBatch(batch, done);
        hold.lock();
        m_done.insert(m_done.end(), done.begin(), done.end());
        m_busy = false;
        m_changed.notify_all();
    }
}

void FetchCommitter::CommitBatch(std::vector<Item>& batch, std::vector<Done>& done) {
    std::vector<std::string> errors(batch.size());
    std::map<std::string, std::string> directories;  // directory -> a file renamed there
    for (size_t i = 0; i < batch.size(); ++i) {
        Item& item = batch[i];
        if (!item.stream) continue;
        if (!zkplat::FileSync(item.stream)) errors[i] = SystemError("cannot be synced");
        if (zkplat::FileClose(item.stream) != 0 && errors[i].empty())
            errors[i] = SystemError("cannot be closed");
        if (errors[i].empty() && !zkplat::RenameOver(item.partial.c_str(), item.target.c_str()))
            errors[i] = SystemError("cannot be renamed into place");
        if (errors[i].empty()) directories[DirectoryOf(item.target)] = item.target;
    }
    // A rename reaches the disk with a sync of its directory, before any line names the file.
    for (const auto& [directory, renamed] : directories) {
        if (zkplat::SyncParentDirectory(renamed.c_str())) continue;
        std::string error = SystemError("its directory cannot be synced");
        for (size_t i = 0; i < batch.size(); ++i)
            if (batch[i].stream && errors[i].empty() && DirectoryOf(batch[i].target) == directory)
                errors[i] = error;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < batch.size(); ++i)
        if (errors[i].empty() && !batch[i].listLine.empty()) lines.push_back(batch[i].listLine);
    std::string listError;
    bool listed = m_list.Append(lines, listError);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (errors[i].empty() && !listed && !batch[i].listLine.empty())
            errors[i] = "the download list cannot be written: " + listError;
        done.push_back({batch[i].job, errors[i]});
    }
}
