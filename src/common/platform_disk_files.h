// The system calls under the file objects of platform_files.h, one set per OS (in
// platform_posix.cpp and platform_win32.cpp); only the platform layer includes this.
#ifndef ZK_COMMON_PLATFORM_DISK_FILES_H
#define ZK_COMMON_PLATFORM_DISK_FILES_H

#include <cstddef>
#include <cstdint>

#include "common/platform_files.h"

namespace zkplat {
namespace disk {

// An open file of the system: a descriptor (on Windows the run-time's, whose handle each
// call looks up); -1 for none.
using Handle = int;

// Opens path (written the library's way) for reading; -1 (errno set) when it cannot be
// opened or names a directory.
Handle OpenForReading(const char* path);
// Opens path for reading and writing as mode says; -1 (errno set) when it cannot.
Handle OpenForWriting(const char* path, WriteMode mode);
// Reads size bytes at offset; the bytes read (fewer at the end or on an error).
size_t ReadAt(Handle file, void* buffer, size_t size, uint64_t offset);
// Writes size bytes at offset, not through the system's file pointer; the bytes written.
size_t WriteAt(Handle file, const void* data, size_t size, uint64_t offset);
int64_t Length(Handle file);
bool Sync(Handle file);
bool Truncate(Handle file, uint64_t length);
bool Close(Handle file);

}  // namespace disk

// The file objects over those calls. The shipped build hands them out from OpenReadOnly and
// OpenWritable as they are; the test build wraps them in its fault decorator first.
std::unique_ptr<ReadOnlyFile> OpenReadOnlyOnDisk(const char* path);
std::unique_ptr<WritableFile> OpenWritableOnDisk(const char* path, WriteMode mode);

}  // namespace zkplat

#endif
