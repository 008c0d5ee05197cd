#include "DiskFiles.h"

#include "common/platform.h"

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    FILE* stream = zkplat::FileOpen(path.c_str(), "rb");
    if (!stream) return false;
    bool ok = false;
    if (zkplat::FileSeek(stream, 0, SEEK_END) == 0) {
        long length = zkplat::FileTell(stream);
        ok = length >= 0 && ReadAt(stream, 0, static_cast<size_t>(length), bytes);
    }
    zkplat::FileClose(stream);
    return ok;
}

int64_t FileLength(const std::string& path) {
    FILE* stream = zkplat::FileOpen(path.c_str(), "rb");
    if (!stream) return -1;
    long length = zkplat::FileSeek(stream, 0, SEEK_END) == 0 ? zkplat::FileTell(stream) : -1;
    zkplat::FileClose(stream);
    return length;
}

bool ReadAt(FILE* stream, uint64_t offset, size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    if (zkplat::FileSeek(stream, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return size == 0 || zkplat::FileRead(&bytes[0], 1, size, stream) == size;
}

bool WriteSyncedTemporary(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    FILE* stream = zkplat::FileOpen(temporary.c_str(), "wb");
    if (!stream) return false;
    bool ok = (bytes.empty() || zkplat::FileWrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) &&
              zkplat::FileSync(stream);
    ok = zkplat::FileClose(stream) == 0 && ok;
    if (!ok) zkplat::RemoveFile(temporary.c_str());
    return ok;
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
