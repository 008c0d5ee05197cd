// The codec seam: the configured backend answers every stream exactly as zlib does, its
// streams are complete zlib streams with the level bits of their level that zlib (and
// libdeflate, where installed) inflate, and it inflates the streams of both compressors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/Codec.h"
#include "support/TempDir.h"
#ifdef ZK_TEST_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

struct Inflated {
    int rc;
    std::string bytes;  // what was written, when rc is kOk
};

Inflated InflateWith(int (*inflate)(void*, size_t*, const void*, size_t), const std::string& stream,
             size_t room) {
    std::string out(room + 1, '\0');
    size_t length = room;
    int rc = inflate(&out[0], &length, stream.data(), stream.size());
    out.resize(rc == zkcodec::kOk ? length : 0);
    return {rc, out};
}

// The seam and zlib's uncompress give the same result (and, on success, the same bytes).
void ExpectSameAsZlib(const std::string& stream, size_t room, const std::string& what) {
    Inflated seam = InflateWith(zkcodec::Inflate, stream, room);
    Inflated zlib = InflateWith(zkcodec::zlib::Inflate, stream, room);
    EXPECT_EQ(seam.rc, zlib.rc) << what;
    EXPECT_EQ(seam.bytes, zlib.bytes) << what;
}

std::string Stream(int (*compress)(void*, size_t*, const void*, size_t, int),
                   const std::string& bytes, int level) {
    std::string out(compressBound(bytes.size()), '\0');
    size_t length = out.size();
    EXPECT_EQ(compress(&out[0], &length, bytes.data(), bytes.size(), level), zkcodec::kOk);
    out.resize(length);
    return out;
}

#ifdef ZK_TEST_LIBDEFLATE
std::string LibdeflateStream(const std::string& bytes, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::string out(compressBound(bytes.size()) + 64, '\0');
    out.resize(libdeflate_zlib_compress(c, bytes.data(), bytes.size(), &out[0], out.size()));
    libdeflate_free_compressor(c);
    return out;
}

bool LibdeflateInflates(const std::string& stream, const std::string& expected) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::string out(expected.size(), '\0');
    size_t length = 0;
    bool ok = libdeflate_zlib_decompress(d, stream.data(), stream.size(), &out[0], out.size(),
                                         &length) == LIBDEFLATE_SUCCESS;
    libdeflate_free_decompressor(d);
    return ok && length == expected.size() && out == expected;
}
#endif

// Sets the header check bits of a changed first two bytes again.
void FixHeaderCheck(std::string& stream) {
    unsigned head = (uint8_t(stream[0]) << 8) | (uint8_t(stream[1]) & 0xe0);
    stream[1] = char((uint8_t(stream[1]) & 0xe0) | (31 - head % 31) % 31);
}

}  // namespace

TEST(Codec, DamagedAndShortStreamsGetZlibsResult) {
    const std::string text = MakeBytes(40000, 11);
    const std::string good = Stream(zkcodec::zlib::Compress, text, 3);
    struct Case {
        std::string what;
        std::string stream;
        size_t room;
    };
    std::vector<Case> cases = {
        {"whole", good, text.size()},
        {"more room than needed", good, text.size() + 100},
        {"one byte short of room", good, text.size() - 1},
        {"no room", good, 0},
        {"empty input", "", text.size()},
        {"header only", good.substr(0, 2), text.size()},
        {"cut in the middle", good.substr(0, good.size() / 2), text.size()},
        {"no check value", good.substr(0, good.size() - 4), text.size()},
        {"check value cut", good.substr(0, good.size() - 1), text.size()},
        {"bytes after the stream", good + "trailing", text.size()},
        {"stream of nothing", Stream(zkcodec::zlib::Compress, "", 3), 0},
    };
    std::string bad = good;
    bad[0] = char(0x79);  // method 9
    FixHeaderCheck(bad);
    cases.push_back({"unknown method", bad, text.size()});
    bad = good;
    bad[0] = char(0x88);  // window of 64 KiB
    FixHeaderCheck(bad);
    cases.push_back({"window too large", bad, text.size()});
    bad = good;
    bad[1] = char(uint8_t(bad[1]) | 0x20);  // preset dictionary
    FixHeaderCheck(bad);
    cases.push_back({"preset dictionary", bad, text.size()});
    bad = good;
    bad[1] = char(bad[1] ^ 1);
    cases.push_back({"header check wrong", bad, text.size()});
    bad = good;
    bad[bad.size() - 2] = char(bad[bad.size() - 2] ^ 0x40);
    cases.push_back({"check value wrong", bad, text.size()});
    bad = good;
    bad[2] = char(0x07);  // first block of the reserved type
    cases.push_back({"reserved block type", bad, text.size()});
    for (const Case& c : cases) ExpectSameAsZlib(c.stream, c.room, c.what);

    // Every single-byte change of a short stream, and random bytes behind a valid header.
    const std::string small = Stream(zkcodec::zlib::Compress, "abcabcabcabd hello hello", 6);
    std::mt19937 random(5);
    for (size_t at = 0; at < small.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = small;
            changed[at] = char(changed[at] ^ (1 << bit));
            ExpectSameAsZlib(changed, 24, "bit " + std::to_string(bit) + " of byte " +
                                              std::to_string(at));
        }
    for (int i = 0; i < 300; ++i) {
        std::string noise = good.substr(0, 2) + MakeBytes(2 + random() % 200, i, false);
        ExpectSameAsZlib(noise, 4096, "noise " + std::to_string(i));
    }
}

TEST(Codec, CompressionAnswersAsCompress2) {
    const std::string text = MakeBytes(100000, 2);
    struct Case {
        int level;
        size_t room;
    } cases[] = {{3, 10}, {9, 0}, {10, compressBound(text.size())}, {-2, compressBound(text.size())}};
    for (const Case& c : cases) {
        std::string a(c.room + 1, '\0'), b(c.room + 1, '\0');
        size_t la = c.room, lb = c.room;
        EXPECT_EQ(zkcodec::Compress(&a[0], &la, text.data(), text.size(), c.level),
                  zkcodec::zlib::Compress(&b[0], &lb, text.data(), text.size(), c.level))
            << c.level << " " << c.room;
    }
}

TEST(Codec, StreamsOfEitherCompressorReadWithEitherInflater) {
    const std::string inputs[] = {"", "x", MakeBytes(5000, 1), MakeBytes(70000, 2, false),
                                  MakeBytes(2097152, 3)};
    for (int level = -1; level <= 9; ++level)
        for (const std::string& bytes : inputs) {
            std::string what = "level " + std::to_string(level) + ", " +
                               std::to_string(bytes.size()) + " bytes";
            std::string ours = Stream(zkcodec::Compress, bytes, level);
            int bits = level == -1 ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
            ASSERT_GE(ours.size(), 6u) << what;
            EXPECT_EQ(uint8_t(ours[0]), 0x78) << what;
            EXPECT_EQ(uint8_t(ours[1]) >> 6, bits) << what;
            EXPECT_LE(ours.size(), compressBound(bytes.size())) << what;
            Inflated back = InflateWith(zkcodec::zlib::Inflate, ours, bytes.size());
            EXPECT_EQ(back.rc, zkcodec::kOk) << what;
            EXPECT_TRUE(back.bytes == bytes) << what;

            std::vector<std::string> theirs = {Stream(zkcodec::zlib::Compress, bytes, level)};
#ifdef ZK_TEST_LIBDEFLATE
            EXPECT_TRUE(LibdeflateInflates(ours, bytes)) << what;
            theirs.push_back(LibdeflateStream(bytes, level < 0 ? 6 : level));
#endif
            for (const std::string& stream : theirs) {
                Inflated read = InflateWith(zkcodec::Inflate, stream, bytes.size());
                EXPECT_EQ(read.rc, zkcodec::kOk) << what;
                EXPECT_TRUE(read.bytes == bytes) << what;
            }
        }
}
