// The stream wrappers of the platform layer that are the same on every OS: the run-time's
// stdio. Only opening differs (how a path is handed over), so FileOpen lives per OS.
#include "common/platform.h"

namespace zkplat {

int FileClose(FILE* stream) { return stream ? fclose(stream) : EOF; }

size_t FileRead(void* buffer, size_t size, size_t count, FILE* stream) {
    return fread(buffer, size, count, stream);
}

size_t FileWrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    return fwrite(buffer, size, count, stream);
}

int FileFlush(FILE* stream) { return fflush(stream); }

int FileSeek(FILE* stream, long offset, int origin) { return fseek(stream, offset, origin); }

long FileTell(FILE* stream) { return ftell(stream); }

bool FileEof(FILE* stream) { return feof(stream) != 0; }

char* FileGets(char* buffer, int size, FILE* stream) { return fgets(buffer, size, stream); }

}  // namespace zkplat
