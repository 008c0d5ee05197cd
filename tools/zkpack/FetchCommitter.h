// Puts fetched files in their place, on threads of its own so that syncing never holds up
// the transfers: each file is synced, renamed from its partial name to its own, the
// directory that holds it synced, and only then its line appended to the download list (and
// synced), so that the list never names a pak that is not whole on the disk. Files are
// synced by several threads at once (the file system commits syncs that wait together in
// one go); the files synced while one batch is being placed go together in the next, with
// one directory sync and one list append for all of them.
#ifndef ZKPACK_FETCHCOMMITTER_H
#define ZKPACK_FETCHCOMMITTER_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DownloadListFile.h"
#include "common/platform_files.h"

class FetchCommitter {
public:
    struct Done {
        size_t job;
        std::string error;  // empty when the file is in place (and listed)
    };

    explicit FetchCommitter(DownloadListFile& list);
    ~FetchCommitter();  // waits for what was handed over
    FetchCommitter(const FetchCommitter&) = delete;
    FetchCommitter& operator=(const FetchCommitter&) = delete;

    // Takes over file (written through to partial, whole and checked; closed here) and
    // puts partial in target's place; then appends listLine, unless it is empty.
    void Commit(size_t job, std::unique_ptr<zkplat::WritableFile> file, const std::string& partial,
                const std::string& target, const std::string& listLine);
    // The files handed over that are done since the last call.
    std::vector<Done> TakeDone();

private:
    struct Item {
        size_t job;
        std::unique_ptr<zkplat::WritableFile> file;
        std::string partial;
        std::string target;
        std::string listLine;
        std::string error;  // why it cannot be placed
    };

    void Sync();
    void Place();
    void PlaceBatch(std::vector<Item>& batch);

    DownloadListFile& m_list;  // used by the placing thread only
    // m_lock guards the three queues, m_syncing and m_stop; m_changed announces every change.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Item> m_toSync;
    std::vector<Item> m_toPlace;
    std::vector<Done> m_done;
    int m_syncing = 0;  // items the sync threads hold
    bool m_stop = false;
    std::vector<std::thread> m_syncers;
    std::thread m_placer;
};

#endif
