// The fault decorator of the platform layer's test build: every file object that
// OpenReadOnly and OpenWritable hand out there wraps the real one. Each of its calls is
// counted by the fault switch (platform_faults.h), whose chosen call fails the way the real
// call fails (a short count, false), and each write, sync and close is reported to the
// power-cut simulator (platform_powercut.h).
#include <cerrno>

#include "common/platform_disk_files.h"
#include "common/platform_faults.h"
#include "common/platform_files.h"
#include "common/platform_powercut.h"

namespace zkplat {

namespace {

// A failed read delivers half of the bytes the real read found (a read that asks for more
// than the file holds still comes back shorter than the file).
size_t FaultyRead(ReadOnlyFile& file, void* buffer, size_t size, uint64_t offset) {
    if (!FaultNow(kFaultRead)) return file.ReadAt(buffer, size, offset);
    size_t done = file.ReadAt(buffer, size, offset);
    errno = EIO;
    return done / 2;
}

class FaultyReadOnlyFile final : public ReadOnlyFile {
public:
    explicit FaultyReadOnlyFile(std::unique_ptr<ReadOnlyFile> file) : m_file(std::move(file)) {}
    size_t ReadAt(void* buffer, size_t size, uint64_t offset) override {
        return FaultyRead(*m_file, buffer, size, offset);
    }
    int64_t Length() override { return m_file->Length(); }

private:
    std::unique_ptr<ReadOnlyFile> m_file;
};

// On Windows a file's sync also commits the file system's log of name changes.
#ifdef _WIN32
constexpr bool kSyncCommitsNames = true;
#else
constexpr bool kSyncCommitsNames = false;
#endif

class FaultyWritableFile final : public WritableFile {
public:
    explicit FaultyWritableFile(std::unique_ptr<WritableFile> file) : m_file(std::move(file)) {}
    ~FaultyWritableFile() override {
        if (!m_closed) PowerCutClosing(this);
    }
    FaultyWritableFile(const FaultyWritableFile&) = delete;
    FaultyWritableFile& operator=(const FaultyWritableFile&) = delete;

    size_t ReadAt(void* buffer, size_t size, uint64_t offset) override {
        return FaultyRead(*m_file, buffer, size, offset);
    }
    int64_t Length() override { return m_file->Length(); }

    // A failed write stores half of what was given, as a full disk does.
    bool Append(const void* data, size_t size) override {
        uint64_t at = m_file->End();
        bool failing = FaultNow(kFaultWrite);
        bool ok = m_file->Append(data, failing ? size / 2 : size);
        Wrote(at, data, m_file->End() - at);
        return Failed(failing, ENOSPC) && ok;
    }
    bool WriteAt(const void* data, size_t size, uint64_t offset) override {
        bool failing = FaultNow(kFaultWrite);
        size_t given = failing ? size / 2 : size;
        bool ok = m_file->WriteAt(data, given, offset);
        // What a failed write put there is not known; the simulator takes all of it.
        Wrote(offset, data, given);
        return Failed(failing, ENOSPC) && ok;
    }
    bool Flush() override { return Failed(FaultNow(kFaultFlush), ENOSPC) && m_file->Flush(); }
    // A failing sync has handed the bytes to the system, as a real one does before it fails.
    bool Sync() override {
        if (FaultNow(kFaultSync)) {
            m_file->Flush();
            errno = EIO;
            return false;
        }
        if (!m_file->Sync()) return false;
        PowerCutSynced(this, kSyncCommitsNames);
        return true;
    }
    bool Truncate(uint64_t length) override { return m_file->Truncate(length); }
    bool Close() override {
        if (!m_closed) PowerCutClosing(this);
        m_closed = true;
        return m_file->Close();
    }
    uint64_t End() const override { return m_file->End(); }

private:
    static bool Failed(bool failing, int error) {
        if (failing) errno = error;
        return !failing;
    }
    void Wrote(uint64_t at, const void* data, uint64_t size) {
        if (PowerCutTracking() && size > 0)
            PowerCutWrote(this, static_cast<long>(at), data, static_cast<size_t>(size));
    }

    std::unique_ptr<WritableFile> m_file;
    bool m_closed = false;
};

const char* ModeText(WriteMode mode) {
    switch (mode) {
        case WriteMode::kCreate: return "w+b";
        case WriteMode::kUpdate: return "r+b";
        case WriteMode::kAppend: break;
    }
    return "a+b";
}

}  // namespace

std::unique_ptr<ReadOnlyFile> OpenReadOnly(const char* path) {
    if (FaultNow(kFaultOpen)) {
        errno = EIO;
        return nullptr;
    }
    std::unique_ptr<ReadOnlyFile> file = OpenReadOnlyOnDisk(path);
    if (!file) return nullptr;
    return std::unique_ptr<ReadOnlyFile>(new FaultyReadOnlyFile(std::move(file)));
}

std::unique_ptr<WritableFile> OpenWritable(const char* path, WriteMode mode) {
    if (FaultNow(kFaultOpen)) {
        errno = EIO;
        return nullptr;
    }
    PowerCutTouching(path, ModeText(mode));
    std::unique_ptr<WritableFile> file = OpenWritableOnDisk(path, mode);
    if (!file) return nullptr;
    auto faulty = std::unique_ptr<FaultyWritableFile>(new FaultyWritableFile(std::move(file)));
    PowerCutOpened(faulty.get(), path, ModeText(mode));
    return faulty;
}

}  // namespace zkplat
