/*
 * Keeps a list file open between Start and Stop. Record normalises a name outside m_lock, then
 * under it tests the seen set and appends; m_on lets callers skip all that without the lock. A
 * failed append is only remembered, and StopLocked reports it when it completes the file.
 */
#include "api/ReadRecorder.h"

#include "common/paths.h"
#include "common/platform.h"
#include "common/platform_files.h"

ZKPRESULT ReadRecorder::Start(const char* listFile) {
    if (!listFile || !*listFile) return ZKPRESULT_INVALIDARG;
    CMyLock lock(m_lock);
    // Comes before the open, so that recording to the same path again does not truncate a list
    // still being written.
    ZKPRESULT earlier = StopLocked();
    // Binary: the lines end in '\n' on every system, as zkpack reads them.
    m_list = zkplat::OpenWritable(listFile, zkplat::WriteMode::kCreate);
    if (!m_list) return ZKPRESULT_OPENFAILED;
    m_path = listFile;
    m_failed = false;
    m_on.store(true, std::memory_order_release);
    return earlier;
}

ZKPRESULT ReadRecorder::Stop() {
    if (!IsOn()) return ZKPRESULT_OK;
    CMyLock lock(m_lock);
    return StopLocked();
}

ZKPRESULT ReadRecorder::StopLocked() {
    if (!m_list) return ZKPRESULT_OK;
    m_on.store(false, std::memory_order_release);
    bool ok = !m_failed && m_list->Sync();
    // Close stands first in the expression so that it runs even after a failed write or sync.
    ok = m_list->Close() && ok;
    ok = ok && zkplat::SyncParentDirectory(m_path.c_str());
    m_list.reset();
    m_seen.clear();
    m_path.clear();
    return ok ? ZKPRESULT_OK : ZKPRESULT_WRITEFAILED;
}

void ReadRecorder::Record(const char* name) {
    std::string normal(name);
    NormalizePath(&normal[0], normal.c_str());
    CMyLock lock(m_lock);
    if (!m_list) return;  // switched off while this read was answered
    if (!m_seen.insert(normal).second) return;
    normal += '\n';
    if (!m_list->Append(normal.data(), normal.size())) m_failed = true;
}
