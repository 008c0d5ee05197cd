// The codec seam: the only place that compresses or inflates the zlib streams the formats
// store (package blocks, data pack files). Every caller goes through these functions; the
// backend behind them is chosen when the library is configured.
//
// Results are zlib's numbers (Z_OK 0, Z_BUF_ERROR -5, Z_DATA_ERROR -3, Z_MEM_ERROR -4)
// whatever the backend, because the debug-log texts print them.
#ifndef ZK_COMMON_CODEC_H
#define ZK_COMMON_CODEC_H

#include <cstddef>
#include <cstdint>

namespace zkcodec {

constexpr int kOk = 0;
constexpr int kDataError = -3;  // Z_DATA_ERROR
constexpr int kBufError = -5;   // Z_BUF_ERROR

// Inflates the whole zlib stream in[0, inSize) into out, which has room for *outSize bytes;
// *outSize then holds the bytes written. Answers as zlib's uncompress() does.
int Inflate(void* out, size_t* outSize, const void* in, size_t inSize);

// Compresses in[0, inSize) at level into one zlib stream in out, which has room for
// *outSize bytes; *outSize then holds the stream's length. Answers as compress2() does.
int Compress(void* out, size_t* outSize, const void* in, size_t inSize, int level);

// The backend chosen when the library was configured: "libdeflate" or "zlib".
const char* BackendName();

// zlib's own uncompress() and compress2(), whatever the backend: the libdeflate backend
// leaves every stream it refuses and every compression it cannot do to them.
namespace zlib {
int Inflate(void* out, size_t* outSize, const void* in, size_t inSize);
int Compress(void* out, size_t* outSize, const void* in, size_t inSize, int level);
}  // namespace zlib

// The most bytes stored bytes of deflate streams can inflate to: a match of 258 bytes takes
// at least two bits, so deflate expands at most 1032:1 (the constant covers a stream's own
// framing). A size claimed beyond this is damaged and refused before memory is taken for it.
constexpr uint64_t MaxInflatedSize(uint64_t storedBytes) { return storedBytes * 1032 + 1032; }

}  // namespace zkcodec

#endif
