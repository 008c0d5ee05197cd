// The record of the order in which a host reads: while it is on, every name that an open or
// a load of the file API answers is written once, normalised, in the order of its first
// read, to a list file (one name a line).
#ifndef ZK_API_READRECORDER_H
#define ZK_API_READRECORDER_H

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/platform_files.h"

class ReadRecorder {
public:
    ReadRecorder() = default;
    ReadRecorder(const ReadRecorder&) = delete;
    ReadRecorder& operator=(const ReadRecorder&) = delete;
    ~ReadRecorder() { Stop(); }

    // Completes a list being recorded, then creates (or truncates) listFile and records into
    // it. ZKPRESULT_OPENFAILED, recording off, when it cannot be created; the failure of
    // completing the earlier list (ZKPRESULT_WRITEFAILED) otherwise wins over OK.
    ZKPRESULT Start(const char* listFile) ZK_EXCLUDES(m_lock);
    // Completes the list durably (its bytes synced, then its directory) and switches off.
    // ZKPRESULT_WRITEFAILED when a line, the sync or the close failed; OK when off already.
    ZKPRESULT Stop() ZK_EXCLUDES(m_lock);

    // The one check every open and load pays while recording is off.
    bool IsOn() const { return m_on.load(std::memory_order_acquire); }
    // Adds name (as the host gave it) unless it was recorded already.
    void Record(const char* name) ZK_EXCLUDES(m_lock);

private:
    ZKPRESULT StopLocked() ZK_REQUIRES(m_lock);

    std::atomic<bool> m_on{false};  // m_list is open; written under m_lock
    CMyCs m_lock{LockRank::kReadRecorder};  // taken after a store answered
    std::unique_ptr<zkplat::WritableFile> m_list ZK_GUARDED_BY(m_lock);
    std::string m_path ZK_GUARDED_BY(m_lock);
    std::unordered_set<std::string> m_seen ZK_GUARDED_BY(m_lock);  // normalised names written
    bool m_failed ZK_GUARDED_BY(m_lock) = false;  // a line could not be written
};

#endif
