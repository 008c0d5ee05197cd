// The peers: raw zlib and raw libdeflate on the library's own blocks and streams, PhysicsFS
// over ZIP archives of the same files, and plain stdio.
#ifndef ZKBENCH_PEERS_H
#define ZKBENCH_PEERS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FormatReaders.h"

// The raw codecs: zlib's uncompress / compress2, or libdeflate's zlib functions.
enum class RawCodec { kZlib, kLibdeflate };

// Inflates stored zlib streams of one file with a raw codec, reading each from the file.
class RawStreams {
public:
    RawStreams(const std::string& path, std::vector<StoredStream> streams);
    ~RawStreams();
    RawStreams(const RawStreams&) = delete;
    RawStreams& operator=(const RawStreams&) = delete;
    bool Ok() const { return m_file && !m_streams.empty(); }
    // Bytes inflated by all streams (each into the same reused buffer); 0 on any failure.
    uint64_t InflateAll(RawCodec codec = RawCodec::kZlib);
    // The same, inflating the streams one after another into one new block of their whole
    // size, as a load of a whole file must hand out.
    uint64_t InflateIntoNewBlock(RawCodec codec = RawCodec::kZlib);
    const std::vector<StoredStream>& Streams() const { return m_streams; }

private:
    bool ReadStream(const StoredStream& s);
    // One stream from the input buffer into out (room for exactly s.unpacked bytes).
    bool Inflate(RawCodec codec, const StoredStream& s, unsigned char* out);

    FILE* m_file;
    struct libdeflate_decompressor* m_decompressor;
    std::vector<StoredStream> m_streams;
    std::vector<unsigned char> m_in, m_out;
};

// Reads each file in slices of 2 MiB and compresses every slice at level; the bytes read.
// packed, when not null, receives the bytes of all streams.
uint64_t CompressSlices(const std::vector<std::string>& paths, int level,
                        RawCodec codec = RawCodec::kZlib, uint64_t* packed = nullptr);
// The same 2 MiB slices compressed with raw libdeflate on threads threads, each taking the
// next slice (reading it itself) until none is left; the bytes read.
uint64_t CompressSlicesOn(const std::vector<std::string>& paths, int level, unsigned threads);

// PhysicsFS with exactly the given archives mounted (in that search order).
bool PhysStart(const char* argv0);
bool PhysMount(const std::vector<std::string>& archives);
// Opens, reads whole (in one read) and closes; bytes read, 0 on failure.
uint64_t PhysReadWhole(const std::string& name, std::vector<unsigned char>& buffer);
// Reads a file in reads of chunk bytes, with PhysicsFS's own buffer of bufferSize (0: none).
uint64_t PhysReadChunks(const std::string& name, size_t chunk, uint64_t bufferSize);
bool PhysExists(const std::string& name);
// PHYSFS_enumerateFiles of a directory (every archive's entries, merged, sorted, each once):
// the number of entries.
uint64_t PhysListDirectory(const std::string& directory);

// fopen, fread, fclose; bytes read.
uint64_t StdioReadWhole(const std::string& path, std::vector<unsigned char>& buffer);

#endif
