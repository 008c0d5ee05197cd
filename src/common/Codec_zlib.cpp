// zlib's forms of the codec seam, and the seam itself when zlib is the configured backend.
#include "common/Codec.h"

#include <zlib.h>

namespace zkcodec {
namespace zlib {

int Inflate(void* out, size_t* outSize, const void* in, size_t inSize) {
    // zlib counts in uLong, which is 32 bits wide on Windows even where size_t has 64, so the
    // length passes through a local instead of a cast pointer. It goes in as the room in out,
    // comes back as the bytes written, and is stored whatever rc says.
    uLongf length = static_cast<uLongf>(*outSize);
    int rc = uncompress(static_cast<Bytef*>(out), &length, static_cast<const Bytef*>(in),
                        static_cast<uLong>(inSize));
    *outSize = length;
    return rc;
}

int Compress(void* out, size_t* outSize, const void* in, size_t inSize, int level) {
    uLongf length = static_cast<uLongf>(*outSize);
    int rc = compress2(static_cast<Bytef*>(out), &length, static_cast<const Bytef*>(in),
                       static_cast<uLong>(inSize), level);
    *outSize = length;
    return rc;
}

}  // namespace zlib

#ifndef ZK_CODEC_LIBDEFLATE
// Built only without ZK_CODEC_LIBDEFLATE, because Codec_libdeflate.cpp defines the same three
// functions.
int Inflate(void* out, size_t* outSize, const void* in, size_t inSize) {
    return zlib::Inflate(out, outSize, in, inSize);
}

int Compress(void* out, size_t* outSize, const void* in, size_t inSize, int level) {
    return zlib::Compress(out, outSize, in, inSize, level);
}

const char* BackendName() { return "zlib"; }
#endif

}  // namespace zkcodec
