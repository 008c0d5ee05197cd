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

// Deflate bits: Bits puts values low bit first, Code puts Huffman codes high bit first.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    // A symbol of the fixed literal/length code (286 and 287 have codes there too).
    void FixedSymbol(int symbol) {
        if (symbol < 144) Code(0x30 + symbol, 8);
        else if (symbol < 256) Code(0x190 + symbol - 144, 9);
        else if (symbol < 280) Code(symbol - 256, 7);
        else Code(0xc0 + symbol - 280, 8);
    }
    std::string Bytes() const { return m_bits % 8 ? m_bytes + char(m_last) : m_bytes; }

private:
    void Bit(uint32_t bit) {
        m_last |= bit << (m_bits % 8);
        if (++m_bits % 8 == 0) {
            m_bytes += char(m_last);
            m_last = 0;
        }
    }
    std::string m_bytes;
    uint32_t m_last = 0;
    size_t m_bits = 0;
};

// A zlib stream around raw deflate bits whose reading is expected.
std::string ZlibAround(const std::string& deflate, const std::string& expected) {
    uLong check = adler32(1L, reinterpret_cast<const Bytef*>(expected.data()), expected.size());
    std::string stream = std::string("\x78\x01", 2) + deflate;
    for (int shift = 24; shift >= 0; shift -= 8) stream += char((check >> shift) & 0xff);
    return stream;
}

std::string FromHex(const char* hex) {
    std::string bytes;
    for (; hex[0] && hex[1]; hex += 2) bytes += char(std::stoi(std::string(hex, 2), nullptr, 16));
    return bytes;
}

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

// The streams that the two builds answer differently, all of them refused by zlib as
// invalid and read by libdeflate: a fixed-code block that uses the length symbols 286 or 287
// (libdeflate takes them for 258 bytes) or the distance codes 30 or 31, and a dynamic block
// whose header declares more than 286 literal/length codes or more than 30 distance codes,
// used or not. No compressor writes them; finding them would mean decoding every block of
// every stream, so the libdeflate build reads them and zkpack's verify reports them.
TEST(Codec, StreamsZlibRefusesAndLibdeflateReads) {
    struct Case {
        std::string what;
        std::string stream;
        std::string reading;  // libdeflate's
    };
    std::vector<Case> cases;
    for (int symbol : {286, 287}) {
        BitWriter w;
        w.Bits(1, 1);  // the last block
        w.Bits(1, 2);  // fixed codes
        w.FixedSymbol('a');
        w.FixedSymbol(symbol);
        w.Code(0, 5);  // distance 1
        w.FixedSymbol(256);
        std::string reading(259, 'a');
        cases.push_back({"fixed block, length symbol " + std::to_string(symbol),
                         ZlibAround(w.Bytes(), reading), reading});
    }
    for (int code : {30, 31}) {
        // 33,025 bytes of 'a' first, so that the far distance stays inside what was written.
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        w.FixedSymbol('a');
        for (int i = 0; i < 128; ++i) {
            w.FixedSymbol(285);  // 258 bytes
            w.Code(0, 5);        // at distance 1
        }
        w.FixedSymbol(257);  // 3 bytes
        w.Code(code, 5);
        w.Bits(0, 14);
        w.FixedSymbol(256);
        std::string reading(33028, 'a');
        cases.push_back({"fixed block, distance code " + std::to_string(code),
                         ZlibAround(w.Bytes(), reading), reading});
    }
    // Dynamic blocks coding 'a' five times (or 'a' then symbol 286), the header counts
    // written as the cases say.
    cases.push_back({"dynamic block declaring 287 length codes, 286 unused",
                     FromHex("7801f5dd8100000000009056ff13c64005b401e6"), "aaaaa"});
    cases.push_back({"dynamic block declaring 288 length codes, unused",
                     FromHex("7801fddd8100000000009056ff13ca4005b401e6"), "aaaaa"});
    cases.push_back({"dynamic block declaring 31 distance codes, unused",
                     FromHex("7801edde8100000000009056ff13c64005b401e6"), "aaaaa"});
    cases.push_back({"dynamic block declaring 32 distance codes, unused",
                     FromHex("7801eddf8100000000009056ff13ca4005b401e6"), "aaaaa"});
    cases.push_back({"dynamic block declaring 287 length codes, 286 used",
                     FromHex("7801f5c001010000008090adfe9f68492cd9a86224"), std::string(259, 'a')});
    const bool libdeflate = std::string(zkcodec::BackendName()) == "libdeflate";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inflated zlib = InflateWith(zkcodec::zlib::Inflate, c.stream, c.reading.size());
        EXPECT_EQ(zlib.rc, zkcodec::kDataError);
        Inflated seam = InflateWith(zkcodec::Inflate, c.stream, c.reading.size());
        EXPECT_EQ(seam.rc, libdeflate ? zkcodec::kOk : zkcodec::kDataError);
        EXPECT_TRUE(seam.bytes == (libdeflate ? c.reading : std::string()));
#ifdef ZK_TEST_LIBDEFLATE
        EXPECT_TRUE(LibdeflateInflates(c.stream, c.reading));
#endif
    }
    // The same symbols in blocks zlib accepts (285 and distance code 29 in place of them,
    // a dynamic header of 286 and 30 codes) read alike in both builds.
    std::string good = Stream(zkcodec::zlib::Compress, std::string(33028, 'a'), 9);
    ExpectSameAsZlib(good, 33028, "a stream zlib wrote");
    ExpectSameAsZlib(FromHex("7801eddd8100000000009056ff13c24005b401e6"), 5,
                     "dynamic block declaring 286 length and 30 distance codes");
}
