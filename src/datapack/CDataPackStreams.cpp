// Saving a data pack from streams compressed on the caller's threads (DataPackCompressFile,
// DataPackSaveStreams): the same bytes SavePack writes for the same files, with at most one
// stream in the library's hands at a time.

#include <cstring>
#include <string>
#include <vector>

#include "common/Codec.h"
#include "common/platform.h"
#include "datapack/CDataPack.h"

namespace {

// Sizes are 32-bit in the table (unsigned long may be wider).
constexpr uint64_t kLargestFile = UINT32_MAX;

// Names must come in the order SavePack writes them (ascending bytes, each once), so that
// the table and the data area are laid out as it lays them out.
bool NamesAreInPackOrder(unsigned long count, const char** names) {
    for (unsigned long i = 0; i < count; ++i) {
        if (!names[i] || strnlen(names[i], kMaxDPackNameLength + 1) > kMaxDPackNameLength) return false;
        if (i > 0 && strcmp(names[i - 1], names[i]) >= 0) return false;
    }
    return true;
}

// The streams at dataStart on, asked in order; records gets each file's size, stored size
// and offset. False when a stream is refused or cannot be written.
ZKPRESULT WriteStreams(FILE* f, uint32_t dataStart, unsigned long count, const unsigned long* sizes,
                       ZKDPACKFUNC streams, void* context, std::vector<DFileInfo>& records) {
    if (zkplat::FileSeek(f, static_cast<long>(dataStart), SEEK_SET) != 0) return ZKPRESULT_WRITEFAILED;
    uint32_t sum = 0;
    for (unsigned long i = 0; i < count; ++i) {
        DFileInfo& record = records[i];
        record.size = static_cast<uint32_t>(sizes[i]);
        if (record.size == 0) continue;  // an empty file has no stream
        const void* stream = nullptr;
        unsigned long length = 0;
        if (!streams(context, i, &stream, &length) || !stream || length == 0 ||
            length > DPackCompressCapacity(record.size) || length > UINT32_MAX - sum)
            return ZKPRESULT_COMPRESSFAILED;
        if (zkplat::FileWrite(stream, 1, length, f) != length) return ZKPRESULT_WRITEFAILED;
        record.packedSize = static_cast<uint32_t>(length);
        record.offset = sum;
        sum += record.packedSize;
    }
    if (zkplat::FileSeek(f, 0, SEEK_SET) != 0 || !WriteDPackHead(f, MakeDPackHead(sum, static_cast<uint32_t>(count))))
        return ZKPRESULT_WRITEFAILED;
    return ZKPRESULT_OK;
}

}  // namespace

ZKPRESULT CDataPack::SaveStreams(const char* directory, unsigned long count, const char** names,
                                 const unsigned long* sizes, ZKDPACKFUNC streams, void* context) {
    if ((count > 0 && (!names || !sizes)) || !streams || !NamesAreInPackOrder(count, names))
        return ZKPRESULT_INVALIDARG;
    // The table's length depends on the names alone: the data area starts right after it.
    uint64_t dataStart = kDPackHeadSize;
    for (unsigned long i = 0; i < count; ++i) {
        if (static_cast<uint64_t>(sizes[i]) > kLargestFile) return ZKPRESULT_INVALIDARG;
        dataStart += 1 + strlen(names[i]) + kDFileInfoSize;
    }
    if (dataStart > kLargestFile || static_cast<uint64_t>(count) > kLargestFile) return ZKPRESULT_INVALIDARG;
    std::string target = ComposePath(directory).c_str();
    // Written beside the target and moved over it only when complete and synced, as SavePack
    // does.
    std::string temporary = target + ".tmp";
    FILE* f = zkplat::FileOpen(temporary.c_str(), "wb");
    if (!f) return ZKPRESULT_OPENFAILED;
    std::vector<DFileInfo> records(count);
    ZKPRESULT result = WriteStreams(f, static_cast<uint32_t>(dataStart), count, sizes, streams, context, records);
    for (unsigned long i = 0; result == ZKPRESULT_OK && i < count; ++i)
        if (!WriteDPackRecord(f, names[i], static_cast<uint32_t>(strlen(names[i])), records[i]))
            result = ZKPRESULT_WRITEFAILED;
    if (result == ZKPRESULT_OK && !zkplat::FileSync(f)) result = ZKPRESULT_WRITEFAILED;
    if (zkplat::FileClose(f) != 0 && result == ZKPRESULT_OK) result = ZKPRESULT_WRITEFAILED;
    if (result == ZKPRESULT_OK && target == m_path.c_str()) CloseStream();
    if (result == ZKPRESULT_OK && !zkplat::ReplaceFile(temporary.c_str(), target.c_str()))
        result = ZKPRESULT_WRITEFAILED;
    if (result != ZKPRESULT_OK) zkplat::RemoveFile(temporary.c_str());
    return result;
}

unsigned long CDataPack::StreamCapacity(unsigned long size) {
    return static_cast<uint64_t>(size) > kLargestFile ? 0 : DPackCompressCapacity(static_cast<uint32_t>(size));
}

ZKPRESULT CDataPack::CompressStream(const void* data, unsigned long size, void* out, unsigned long* outSize) {
    if (!data || !out || !outSize || size == 0 || static_cast<uint64_t>(size) > kLargestFile)
        return ZKPRESULT_INVALIDARG;
    // At most the room SavePack gives the stream, so that the codec makes the same bytes.
    size_t room = StreamCapacity(size);
    if (*outSize < room) room = *outSize;
    if (zkcodec::Compress(out, &room, data, size, kDPackCompressLevel) != zkcodec::kOk)
        return ZKPRESULT_COMPRESSFAILED;
    *outSize = static_cast<unsigned long>(room);
    return ZKPRESULT_OK;
}
