#include "common/WindowedRead.h"

#include <cstdlib>
#include <cstring>


bool ReadInWindows(const ReadAtFn& readAt, uint64_t offset, uint64_t limit, size_t largestRecord,
                   WindowReader& reader) {
    // What is left of a window is less than one record, so each read fetches at least 64 KiB;
    // bytes that fit in less take no more.
    const size_t most = largestRecord + (64u << 10);
    const size_t size = limit < most ? (limit ? static_cast<size_t>(limit) : 1) : most;
    auto* window = static_cast<unsigned char*>(malloc(size));
    if (!window) return false;
    size_t held = 0;
    uint64_t read = 0;
    bool last = false;
    while (!reader.Done()) {
        if (!last) {
            const uint64_t left = limit - read;
            const size_t want = static_cast<size_t>(left < size - held ? left : size - held);
            const size_t got = want ? readAt(window + held, want, offset + read) : 0;
            read += got;
            held += got;
            last = got < want || read == limit;
        }
        const size_t used = reader.Feed(window, held, last);
        memmove(window, window + used, held - used);
        held -= used;
        if (last && !reader.Done()) break;  // a reader that ignores the end: nothing more comes
    }
    free(window);
    return true;
}
