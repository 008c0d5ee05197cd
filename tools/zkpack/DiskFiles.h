// Whole-file and ranged reads of the files zkpack inspects, through the platform layer.
#ifndef ZKPACK_DISKFILES_H
#define ZKPACK_DISKFILES_H

#include <cstdint>
#include <string>

#include "common/platform_files.h"

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// The file's length, or -1 when it cannot be opened.
int64_t FileLength(const std::string& path);
// size bytes at offset of an open file; false when fewer are there.
bool ReadAt(zkplat::ReadOnlyFile& file, uint64_t offset, size_t size, std::string& bytes);
// Writes bytes to a new file at path (replacing one there) and syncs it; false, with errno
// of the failing call, when that could not be done.
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool sync);
// Puts bytes at path in one durable step: written to path + ".tmp", synced, renamed over
// path and the directory synced. False (the temporary file removed, path as it was) on any
// failure.
bool WriteFileDurably(const std::string& path, const std::string& bytes);
// The two steps of WriteFileDurably, for a writer that has other work between them: the
// bytes written to path + ".tmp" and synced; then that file renamed over path and the
// directory synced. Each false (the temporary file removed) on any failure.
bool WriteSyncedTemporary(const std::string& path, const std::string& bytes);
bool PlaceSyncedTemporary(const std::string& path);

#endif
