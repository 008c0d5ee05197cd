/*
 * Runs the competing codecs and file readers, returning byte or entry counts, so that a caller can
 * check the work as well as time it. RawStreams reads one stored stream at a time into m_in and
 * inflates it from there. The two compressors cut files into equal slices, one in a single loop
 * and the other over threads that claim slices from a shared counter. The Phys functions work on
 * PhysicsFS's global state, so PhysStart and then PhysMount must come before any read. In the
 * byte-counting functions 0 stands for failure, and also for empty input.
 */
#include "Peers.h"

#include <libdeflate.h>
#include <physfs.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <cstdlib>

// Members are initialised in their declared order, and streams is moved from here, so the body
// must read m_streams. A file that cannot be opened leaves m_file null, which Ok() reports.
RawStreams::RawStreams(const std::string& path, std::vector<StoredStream> streams)
    : m_file(fopen(path.c_str(), "rb")),
      m_decompressor(libdeflate_alloc_decompressor()),
      m_streams(std::move(streams)) {
    uint32_t in = 0, out = 0;
    for (const StoredStream& s : m_streams) {
        in = std::max(in, s.packed);
        out = std::max(out, s.unpacked);
    }
    // Both buffers fit the largest single stream, so no pass has to grow them. The extra byte
    // keeps data() usable when there are no streams or only empty ones.
    m_in.resize(in + 1);
    m_out.resize(out + 1);
}

RawStreams::~RawStreams() {
    if (m_file) fclose(m_file);
    libdeflate_free_decompressor(m_decompressor);
}

// Expects ReadStream to have just filled m_in with this stream. Both libraries can report success
// for a stream that ends early, so the output length is compared with s.unpacked as well.
bool RawStreams::Inflate(RawCodec codec, const StoredStream& s, unsigned char* out) {
    if (codec == RawCodec::kZlib) {
        uLongf n = s.unpacked;
        return uncompress(out, &n, m_in.data(), s.packed) == Z_OK && n == s.unpacked;
    }
    size_t n = 0;
    return libdeflate_zlib_decompress(m_decompressor, m_in.data(), s.packed, out, s.unpacked, &n) ==
               LIBDEFLATE_SUCCESS &&
           n == s.unpacked;
}

// The offset counts from the start of the file, so streams can be read in any order. A short read
// counts as failure.
bool RawStreams::ReadStream(const StoredStream& s) {
    return fseek(m_file, s.offset, SEEK_SET) == 0 && fread(m_in.data(), 1, s.packed, m_file) == s.packed;
}

// The allocation and release are part of the work. Streams of 100 and 50 bytes give a block of
// 150, the second written at offset 100; if that one fails, total stays 100, differs from 150 and
// the result is 0.
uint64_t RawStreams::InflateIntoNewBlock(RawCodec codec) {
    uint64_t size = 0;
    for (const StoredStream& s : m_streams) size += s.unpacked;
    // malloc(0) may return null, which the loop would take for a failed allocation.
    auto* block = static_cast<unsigned char*>(malloc(size ? size : 1));
    uint64_t total = 0;
    for (const StoredStream& s : m_streams) {
        if (!block || !ReadStream(s) || !Inflate(codec, s, block + total)) break;
        total += s.unpacked;
    }
    free(block);
    return total == size ? total : 0;
}

uint64_t RawStreams::InflateAll(RawCodec codec) {
    uint64_t total = 0;
    for (const StoredStream& s : m_streams) {
        if (!ReadStream(s) || !Inflate(codec, s, m_out.data())) return 0;
        total += s.unpacked;
    }
    return total;
}

uint64_t CompressSlices(const std::vector<std::string>& paths, int level, RawCodec codec,
                        uint64_t* packed) {
    const size_t kSlice = 0x200000;
    // Static, so repeated passes reuse the same memory, and two threads must not run this function
    // at once. The output has 64 KiB more than a slice, because data that does not compress grows
    // slightly.
    static std::vector<unsigned char> in(kSlice), out(0x210000);
    libdeflate_compressor* compressor =
        codec == RawCodec::kLibdeflate ? libdeflate_alloc_compressor(level) : nullptr;
    uint64_t total = 0, streams = 0;
    for (const std::string& p : paths) {
        FILE* f = fopen(p.c_str(), "rb");
        if (!f) return 0;
        size_t n;
        while ((n = fread(in.data(), 1, kSlice, f)) > 0) {
            // m goes in as the room in out and comes back as the compressed size; libdeflate
            // returns 0 when the result does not fit.
            uLongf m = out.size();
            bool ok = compressor ? (m = libdeflate_zlib_compress(compressor, in.data(), n, out.data(), m)) != 0
                                 : compress2(out.data(), &m, in.data(), n, level) == Z_OK;
            if (!ok) {
                fclose(f);
                libdeflate_free_compressor(compressor);
                return 0;
            }
            total += n;
            streams += m;
        }
        fclose(f);
    }
    libdeflate_free_compressor(compressor);
    // Written only on success; a failed call leaves the caller's value as it was.
    if (packed) *packed = streams;
    return total;
}

// Slices are listed before any thread starts: a file of 5 MiB gives offsets 0, 2 MiB and 4 MiB,
// and an empty file gives none. Each worker has its own buffers and compressor, so only the three
// atomics are written by several threads.
uint64_t CompressSlicesOn(const std::vector<std::string>& paths, int level, unsigned threads) {
    const uint64_t kSlice = 0x200000;
    struct Slice {
        size_t path;
        uint64_t offset;
    };
    std::vector<Slice> slices;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(paths[i], ec);
        if (ec) return 0;
        for (uint64_t at = 0; at < size; at += kSlice) slices.push_back(Slice{i, at});
    }
    std::atomic<size_t> next(0);
    std::atomic<uint64_t> total(0);
    std::atomic<bool> failed(false);
    auto work = [&] {
        std::vector<unsigned char> in(kSlice), out(0x210000);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        // The atomic increment hands each index to one worker. A worker stops at its first index
        // past the end, so next finishes above slices.size().
        for (size_t k; compressor && (k = next++) < slices.size();) {
            FILE* f = fopen(paths[slices[k].path].c_str(), "rb");
            size_t n = f && fseeko(f, static_cast<off_t>(slices[k].offset), SEEK_SET) == 0
                           ? fread(in.data(), 1, kSlice, f)
                           : 0;
            if (f) fclose(f);
            // A failed slice does not stop the others; the flag turns the final result into 0.
            if (n == 0 || libdeflate_zlib_compress(compressor, in.data(), n, out.data(), out.size()) == 0)
                failed = true;
            total += n;
        }
        if (!compressor) failed = true;
        libdeflate_free_compressor(compressor);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    // The workers hold references to this function's locals, so all must finish before it returns.
    for (std::thread& worker : workers) worker.join();
    return failed ? 0 : total.load();
}

bool PhysStart(const char* argv0) { return PHYSFS_init(argv0) != 0; }

// The old search path goes first, so that no earlier archive can answer for a file. A failed mount
// returns at once and leaves the archives before it mounted.
bool PhysMount(const std::vector<std::string>& archives) {
    char** mounted = PHYSFS_getSearchPath();
    std::vector<std::string> old;
    for (char** p = mounted; p && *p; ++p) old.push_back(*p);
    PHYSFS_freeList(mounted);
    for (const std::string& a : old) PHYSFS_unmount(a.c_str());
    for (const std::string& a : archives)
        if (!PHYSFS_mount(a.c_str(), nullptr, 1)) return false;
    return true;
}

uint64_t PhysReadWhole(const std::string& name, std::vector<unsigned char>& buffer) {
    PHYSFS_File* f = PHYSFS_openRead(name.c_str());
    if (!f) return 0;
    PHYSFS_sint64 len = PHYSFS_fileLength(f);
    if (len < 0) len = 0;
    // The buffer only grows, so later reads of files no larger cost no allocation. It may be
    // longer than the file; the returned count tells how much of it is valid.
    if (buffer.size() < static_cast<size_t>(len)) buffer.resize(len);
    PHYSFS_sint64 n = PHYSFS_readBytes(f, buffer.data(), len);
    PHYSFS_close(f);
    return n == len ? static_cast<uint64_t>(n) : 0;
}

uint64_t PhysReadChunks(const std::string& name, size_t chunk, uint64_t bufferSize) {
    PHYSFS_File* f = PHYSFS_openRead(name.c_str());
    if (!f) return 0;
    if (bufferSize) PHYSFS_setBuffer(f, bufferSize);
    std::vector<unsigned char> buf(chunk);
    uint64_t total = 0;
    // Signed, so that PhysicsFS's -1 on error ends the loop instead of being added; the total then
    // covers the bytes read before it.
    PHYSFS_sint64 n;
    while ((n = PHYSFS_readBytes(f, buf.data(), chunk)) > 0) total += n;
    PHYSFS_close(f);
    return total;
}

bool PhysExists(const std::string& name) { return PHYSFS_exists(name.c_str()) != 0; }

uint64_t PhysListDirectory(const std::string& directory) {
    char** list = PHYSFS_enumerateFiles(directory.c_str());
    if (!list) return 0;
    uint64_t n = 0;
    for (char** entry = list; *entry; ++entry) ++n;
    PHYSFS_freeList(list);
    return n;
}

// Reads at most buffer.size() bytes and never grows the buffer, unlike PhysReadWhole, so the
// caller must size it to the file first.
uint64_t StdioReadWhole(const std::string& path, std::vector<unsigned char>& buffer) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t n = fread(buffer.data(), 1, buffer.size(), f);
    fclose(f);
    return n;
}
