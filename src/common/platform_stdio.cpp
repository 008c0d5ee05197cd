// The stream wrappers of the platform layer that are the same on every OS: the run-time's
// stdio. Only opening differs (how a path is handed over), so FileOpen lives per OS.
#include <cerrno>

#include "common/platform.h"
#include "common/platform_faults.h"
#include "common/platform_files.h"
#include "common/platform_powercut.h"

namespace zkplat {

int FileClose(FILE* stream) {
    if (!stream) return EOF;
    PowerCutClosing(stream);
    return fclose(stream);
}

size_t FileRead(void* buffer, size_t size, size_t count, FILE* stream) {
    // A failed read delivers half of what was asked for (a short count).
    if (FaultNow(kFaultRead)) {
        size_t done = fread(buffer, size, count / 2, stream);
        errno = EIO;
        return done;
    }
    return fread(buffer, size, count, stream);
}

size_t FileWrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    // A failed write stores half of what was given, as a full disk does.
    long at = PowerCutTracking() ? ftell(stream) : 0;
    size_t done;
    if (FaultNow(kFaultWrite)) {
        done = fwrite(buffer, size, count / 2, stream);
        errno = ENOSPC;
    } else {
        done = fwrite(buffer, size, count, stream);
    }
    if (PowerCutTracking()) PowerCutWrote(stream, at, buffer, done * size);
    return done;
}

int FileFlush(FILE* stream) {
    if (FaultNow(kFaultFlush)) {
        errno = ENOSPC;
        return EOF;
    }
    return fflush(stream);
}

int FileSeek(FILE* stream, long offset, int origin) {
    if (FaultNow(kFaultSeek)) {
        errno = EIO;
        return -1;
    }
    return fseek(stream, offset, origin);
}

long FileTell(FILE* stream) { return ftell(stream); }

namespace {
class StreamReadOnlyFile final : public ReadOnlyFile {
public:
    explicit StreamReadOnlyFile(FILE* stream) : m_stream(stream) {}
    size_t ReadAt(void* buffer, size_t size, uint64_t offset) override {
        return size == 0 ? 0 : FileReadAt(m_stream, buffer, size, offset);
    }
    int64_t Length() override { return FileLength(m_stream); }

private:
    FILE* const m_stream;
};
}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFileOver(FILE* stream) {
    if (!stream) return nullptr;
    return std::unique_ptr<ReadOnlyFile>(new StreamReadOnlyFile(stream));
}

bool FileEof(FILE* stream) { return feof(stream) != 0; }

char* FileGets(char* buffer, int size, FILE* stream) {
    if (FaultNow(kFaultRead)) {
        errno = EIO;
        return nullptr;
    }
    return fgets(buffer, size, stream);
}

}  // namespace zkplat
