// The zlib backend of the codec seam.
#include "common/Codec.h"

#include <zlib.h>

namespace zkcodec {

int Inflate(void* out, size_t* outSize, const void* in, size_t inSize) {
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

}  // namespace zkcodec
