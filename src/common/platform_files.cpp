// The file objects of the platform layer over the system calls of platform_disk_files.h
// (the same on every OS).
#include <cerrno>
#include <cstring>
#include <new>

#include "common/platform_disk_files.h"
#include "common/platform_files.h"

namespace zkplat {

namespace {

// Turns the disk layer's positional calls into file objects that own one handle each and close it
// when destroyed. The openers return null on a failed open, so an object starts out with a valid
// handle. Reads go straight to the system at the offset given. Small appends gather in memory, and
// the other writing calls first empty or discard that buffer, so file order follows call order.
class DiskReadOnlyFile final : public ReadOnlyFile {
public:
    explicit DiskReadOnlyFile(disk::Handle handle) : m_handle(handle) {}
    ~DiskReadOnlyFile() override { disk::Close(m_handle); }
    DiskReadOnlyFile(const DiskReadOnlyFile&) = delete;
    DiskReadOnlyFile& operator=(const DiskReadOnlyFile&) = delete;

    size_t ReadAt(void* buffer, size_t size, uint64_t offset) override {
        return size == 0 ? 0 : disk::ReadAt(m_handle, buffer, size, offset);
    }
    int64_t Length() override { return disk::Length(m_handle); }

private:
    const disk::Handle m_handle;
};

// Buffered bytes belong at m_base up to m_base + m_used. No lock guards these fields, so writing
// calls on one object must not overlap.
class DiskWritableFile final : public WritableFile {
public:
    DiskWritableFile(disk::Handle handle, uint64_t end) : m_handle(handle), m_base(end) {}
    ~DiskWritableFile() override { Close(); }
    DiskWritableFile(const DiskWritableFile&) = delete;
    DiskWritableFile& operator=(const DiskWritableFile&) = delete;

    size_t ReadAt(void* buffer, size_t size, uint64_t offset) override {
        if (m_handle < 0) {
            errno = EBADF;
            return 0;
        }
        return size == 0 ? 0 : disk::ReadAt(m_handle, buffer, size, offset);
    }
    // Counts only what the system has; End also counts buffered bytes.
    int64_t Length() override { return m_handle < 0 ? -1 : disk::Length(m_handle); }

    bool Append(const void* data, size_t size) override {
        if (!Usable()) return false;
        // m_used never exceeds kBufferSize, so the subtraction cannot wrap. With 65,000 bytes
        // held, 536 more still fit and fill the buffer exactly; 537 do not.
        if (size <= kBufferSize - m_used && (m_buffer || size == 0 || Allocate())) {
            if (size) memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
            return true;
        }
        if (!FlushBuffer()) return false;
        if (size < kBufferSize && (m_buffer || Allocate())) {
            memcpy(m_buffer.get(), data, size);
            m_used = size;
            return true;
        }
        // Reached with the buffer empty, by a large write or when no buffer could be allocated, so
        // appending works without one.
        size_t done = disk::WriteAt(m_handle, data, size, m_base);
        m_base += done;
        return done == size;
    }

    bool WriteAt(const void* data, size_t size, uint64_t offset) override {
        // The buffer goes out before m_base can move, or its bytes would land at the wrong offset.
        if (!Usable() || !FlushBuffer()) return false;
        size_t done = size == 0 ? 0 : disk::WriteAt(m_handle, data, size, offset);
        // With the end at 100, 20 bytes at 90 move it to 110; 20 bytes at 10 leave it alone.
        if (offset + done > m_base) m_base = offset + done;
        return done == size;
    }

    bool Flush() override { return Usable() && FlushBuffer(); }

    bool Sync() override { return Usable() && FlushBuffer() && disk::Sync(m_handle); }

    bool Truncate(uint64_t length) override {
        if (m_handle < 0) return false;
        int error = errno;
        m_used = 0;  // bytes not yet written belong to what is cut away
        bool cut = disk::Truncate(m_handle, length);
        if (cut) m_base = length;
        errno = error;
        return cut;
    }

    bool Close() override {
        if (!Usable()) return false;
        bool flushed = FlushBuffer();
        bool closed = disk::Close(m_handle);
        // Cleared even when the close failed, so the destructor cannot close a descriptor number
        // that may since have been reused.
        m_handle = -1;
        return flushed && closed;
    }

    uint64_t End() const override { return m_base + m_used; }

private:
    // Large enough that the small records of an index cost one system call per many of
    // them; a write at least this large goes to the file directly.
    static constexpr size_t kBufferSize = 64 * 1024;

    bool Usable() {
        if (m_handle >= 0) return true;
        errno = EBADF;
        return false;
    }
    bool Allocate() {
        m_buffer.reset(new (std::nothrow) char[kBufferSize]);
        return m_buffer != nullptr;
    }
    // Writes the buffer at m_base; what the system did not take is dropped.
    bool FlushBuffer() {
        if (m_used == 0) return true;
        size_t done = disk::WriteAt(m_handle, m_buffer.get(), m_used, m_base);
        // If 40 of 100 bytes are taken, m_base advances by 40 and End drops by 60; the next append
        // continues right after the bytes that were written.
        m_base += done;
        bool all = done == m_used;
        m_used = 0;
        return all;
    }

    disk::Handle m_handle;
    uint64_t m_base;  // where the buffer's first byte goes: the end of what the file holds
    std::unique_ptr<char[]> m_buffer;  // allocated at the first small append
    size_t m_used = 0;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> OpenReadOnlyOnDisk(const char* path) {
    disk::Handle handle = disk::OpenForReading(path);
    if (handle < 0) return nullptr;
    return std::unique_ptr<ReadOnlyFile>(new DiskReadOnlyFile(handle));
}

std::unique_ptr<WritableFile> OpenWritableOnDisk(const char* path, WriteMode mode) {
    disk::Handle handle = disk::OpenForWriting(path, mode);
    if (handle < 0) return nullptr;
    // A created file is empty, so its length need not be asked.
    int64_t length = mode == WriteMode::kCreate ? 0 : disk::Length(handle);
    if (length < 0) {
        // Closing may overwrite errno, and the caller needs the reason Length failed.
        int error = errno;
        disk::Close(handle);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<WritableFile>(new DiskWritableFile(handle, static_cast<uint64_t>(length)));
}

#ifndef ZK_TEST_PLATFORM
std::unique_ptr<ReadOnlyFile> OpenReadOnly(const char* path) { return OpenReadOnlyOnDisk(path); }

std::unique_ptr<WritableFile> OpenWritable(const char* path, WriteMode mode) {
    return OpenWritableOnDisk(path, mode);
}
#endif

}  // namespace zkplat
