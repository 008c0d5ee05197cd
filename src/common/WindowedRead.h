// Reading a file's records in windows: the bytes are read by position into one buffer a
// little larger than the largest record and handed to a reader of records, which takes the
// records that lie whole in them; the rest is handed again with the bytes that follow.
// Memory stays small whatever the file's size, and the reader sees only bytes really read.
#ifndef ZK_COMMON_WINDOWEDREAD_H
#define ZK_COMMON_WINDOWEDREAD_H

#include <cstddef>
#include <cstdint>
#include <functional>

class WindowReader {
public:
    // Takes the records that lie whole in bytes and returns the bytes they took; last says
    // that no bytes follow (a record cut short there is cut short for good).
    virtual size_t Feed(const unsigned char* bytes, size_t size, bool last) = 0;
    // Wants no more bytes (at the end, or stopped).
    virtual bool Done() const = 0;

protected:
    ~WindowReader() = default;
};

// Reads size bytes at offset of a file into buffer; returns the bytes read (fewer at the end
// of the file or on an error).
using ReadAtFn = std::function<size_t(void* buffer, size_t size, uint64_t offset)>;

// Hands the bytes of a file from offset on, at most limit of them, to reader until it is
// done; a read that comes back short ends the bytes there. False when no memory for the
// window could be had (nothing was handed over).
bool ReadInWindows(const ReadAtFn& readAt, uint64_t offset, uint64_t limit, size_t largestRecord,
                   WindowReader& reader);

#endif
