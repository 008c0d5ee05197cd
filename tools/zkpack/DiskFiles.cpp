/*
 * Reads and writes files whole through the platform layer, opening and closing the file within
 * each call, except for ReadAt, which works on a file the caller holds open. A durable write has
 * two stages that share the name path + ".tmp": the bytes are written and synced there first, and
 * only then renamed over path, so a failure in the first stage leaves path untouched.
 */
#include "DiskFiles.h"

#include <cerrno>

#include "common/platform.h"

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    if (!file) return false;
    int64_t length = file->Length();
    return length >= 0 && ReadAt(*file, 0, static_cast<size_t>(length), bytes);
}

int64_t FileLength(const std::string& path) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    return file ? file->Length() : -1;
}

bool ReadAt(zkplat::ReadOnlyFile& file, uint64_t offset, size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    // A size of 0 succeeds without a read, so an empty file counts as read whole.
    return size == 0 || file.ReadAt(&bytes[0], size, offset) == size;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, bool sync) {
    std::unique_ptr<zkplat::WritableFile> file = zkplat::OpenWritable(path.c_str(), zkplat::WriteMode::kCreate);
    if (!file) return false;
    if (file->Append(bytes.data(), bytes.size()) && (!sync || file->Sync())) return file->Close();
    // Close may change errno, and callers report errno after a false result.
    int error = errno;  // the failure's, not the close's
    file->Close();
    errno = error;
    return false;
}

bool WriteSyncedTemporary(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    if (WriteWholeFile(temporary, bytes, true)) return true;
    zkplat::RemoveFile(temporary.c_str());
    return false;
}

bool PlaceSyncedTemporary(const std::string& path) {
    std::string temporary = path + ".tmp";
    if (zkplat::ReplaceFile(temporary.c_str(), path.c_str())) return true;
    zkplat::RemoveFile(temporary.c_str());
    return false;
}

bool WriteFileDurably(const std::string& path, const std::string& bytes) {
    return WriteSyncedTemporary(path, bytes) && PlaceSyncedTemporary(path);
}
