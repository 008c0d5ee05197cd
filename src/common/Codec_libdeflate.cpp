// The libdeflate backend of the codec seam. Every stream libdeflate refuses is inflated again
// by zlib, and every compression it cannot do is left to zlib, so that results (and the zlib
// error numbers the debug-log texts print) are zlib's whatever the backend.
#include "common/Codec.h"

#include <libdeflate.h>
#include <zlib.h>  // Z_DEFAULT_COMPRESSION

#include <memory>

namespace zkcodec {
namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One decompressor per thread: inflating needs no lock and allocates nothing per call.
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

// The compressor of the level the thread used last (saves often use one level throughout).
libdeflate_compressor* ThreadCompressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> c;
    thread_local int cachedLevel = -1;
    if (!c || cachedLevel != level) {
        c.reset(libdeflate_alloc_compressor(level));
        cachedLevel = level;
    }
    return c.get();
}

// zlib's level bits in the stream header (libdeflate gives levels 6 and 7 the same bits, zlib
// does not), with the header check made again.
void SetZlibLevelBits(unsigned char* stream, int level) {
    unsigned bits = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned head = (stream[0] << 8) | (bits << 6);
    stream[1] = static_cast<unsigned char>((bits << 6) | (31 - head % 31) % 31);
}

}  // namespace

int Inflate(void* out, size_t* outSize, const void* in, size_t inSize) {
    libdeflate_decompressor* d = ThreadDecompressor();
    size_t written = 0;
    if (d && libdeflate_zlib_decompress(d, in, inSize, out, *outSize, &written) ==
                 LIBDEFLATE_SUCCESS) {
        *outSize = written;
        return kOk;
    }
    return zlib::Inflate(out, outSize, in, inSize);
}

int Compress(void* out, size_t* outSize, const void* in, size_t inSize, int level) {
    int effective = level == Z_DEFAULT_COMPRESSION ? 6 : level;
    if (effective >= 0 && effective <= 9) {
        if (libdeflate_compressor* c = ThreadCompressor(effective)) {
            size_t length = libdeflate_zlib_compress(c, in, inSize, out, *outSize);
            if (length != 0) {
                SetZlibLevelBits(static_cast<unsigned char*>(out), effective);
                *outSize = length;
                return kOk;
            }
        }
    }
    // A level zlib refuses, no memory for a compressor, or no room for libdeflate's stream.
    return zlib::Compress(out, outSize, in, inSize, level);
}

const char* BackendName() { return "libdeflate"; }

}  // namespace zkcodec
