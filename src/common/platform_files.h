// The platform layer's file objects: how the library reads and writes its own files
// (packages, data packs, the pack pool, the tools' outputs).
//
// A ReadOnlyFile reads only by position: it has no cursor, so threads may read one object
// at once without a lock. A WritableFile owns its position (the end it appends at) and its
// sync: every write names its offset to the system, so that positional reads of the same
// file on other threads never race a seek (on Windows a positional read moves the system's
// file pointer, which a writer here never uses).
//
// In the test build each object handed out is wrapped in the fault decorator
// (platform_faulty_files.cpp): the fault switch of platform_faults.h can fail its n-th call,
// and the power-cut simulator of platform_powercut.h follows what it writes and syncs.
#ifndef ZK_COMMON_PLATFORM_FILES_H
#define ZK_COMMON_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zkplat {

class ReadOnlyFile {
public:
    virtual ~ReadOnlyFile() = default;
    // Reads size bytes at offset into buffer; returns the bytes read (fewer at the end of
    // the file or on an error, errno then set).
    virtual size_t ReadAt(void* buffer, size_t size, uint64_t offset) = 0;
    // The length of the file as the system has it; -1 when it cannot be told.
    virtual int64_t Length() = 0;
};

class WritableFile : public ReadOnlyFile {
public:
    // Writes size bytes at the end (the position this object owns) and moves the end past
    // what reached the file; false (errno set) when not all of it did. Small writes are
    // gathered in a buffer that Flush, Sync, WriteAt, Truncate and Close write out first.
    virtual bool Append(const void* data, size_t size) = 0;
    // Writes size bytes at offset (the end moves when they reach past it); false (errno
    // set) when not all of them were written.
    virtual bool WriteAt(const void* data, size_t size, uint64_t offset) = 0;
    // Hands what the buffer holds to the system; false when it could not take all of it.
    virtual bool Flush() = 0;
    // Flush, then forces what was written to the disk (fdatasync, FlushFileBuffers); false
    // when the system does not confirm it. A save is complete only once each file it wrote
    // has been synced this way.
    virtual bool Sync() = 0;
    // Cuts the file back to length, dropping what the buffer still holds, and puts the end
    // there; false when the system refuses. errno is kept.
    virtual bool Truncate(uint64_t length) = 0;
    // Flush, then closes the file; false when either failed. Later calls fail; the
    // destructor closes a file not yet closed, ignoring the result.
    virtual bool Close() = 0;
    // The end: the file's length at the open plus what was appended or written past it
    // since (buffered bytes included).
    virtual uint64_t End() const = 0;
};

// How a WritableFile opens its file.
enum class WriteMode {
    kCreate,  // created, or cut to empty when it exists ("wb")
    kUpdate,  // an existing file, kept as it is ("r+b"); the end starts at its length
    kAppend,  // kUpdate, but created when missing ("a+b")
};

// Opens path (written the library's way) for reading; null (errno set) when it cannot be
// opened or names a directory.
std::unique_ptr<ReadOnlyFile> OpenReadOnly(const char* path);
// Opens path for writing (and reading by position); null (errno set) when it cannot.
std::unique_ptr<WritableFile> OpenWritable(const char* path, WriteMode mode);
// A ReadOnlyFile over the file of an open stdio stream (read with FileReadAt, never through
// the stream's position), for the operations that are handed a stream; the stream stays
// the caller's and must outlive the object.
std::unique_ptr<ReadOnlyFile> ReadOnlyFileOver(FILE* stream);

}  // namespace zkplat

#endif
