// The publish side of a game's paks: SHA-256 of bytes and files, and the publish manifest's
// strict reader and durable writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PakManifest.h"
#include "Sha256.h"
#include "support/TempDir.h"

namespace {

// Hashes the bytes in a single Update. The other tests use this as the reference for data fed in
// pieces or read from a file.
std::string Digest(const std::string& bytes) {
    Sha256 sum;
    sum.Update(bytes.data(), bytes.size());
    return sum.HexDigest();
}

// The published SHA-256 test value for "abc". It also serves as a well-formed digest wherever a
// manifest entry needs one.
const char kDigestOfAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Builds one manifest line: three fields, single spaces between them, and a newline that is
// required on the last line too. The size is text so that malformed numbers can be passed.
std::string Line(const std::string& path, const std::string& size, const std::string& sha) {
    return path + " " + size + " " + sha + "\n";
}

}  // namespace

// The message of 56 bytes needs a second 64-byte block because padding adds at least 9 bytes, the
// 0x80 byte and the 8-byte length: 56 + 9 = 65.
TEST(Sha256, KnownDigests) {
    struct Case {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", kDigestOfAbc},
        // Two blocks after padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Shortened so that the case of a million bytes does not flood a failure message.
        SCOPED_TRACE(c.bytes.substr(0, 16));
        EXPECT_EQ(Digest(c.bytes), c.hex);
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWholeAndTheObjectStartsAgain) {
    std::string bytes = MakeBytes(200000, 7, false);
    Sha256 sum;
    // The pieces are 1, 4, 13, 40, 121 and so on, starting at 0, 1, 5, 18 and 58. They end at
    // uneven places and the fifth crosses two block boundaries, at 64 and 128, which tests the
    // bytes carried over between calls. The last piece is cut to what is left.
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 + 1)
        sum.Update(bytes.data() + at, std::min(step, bytes.size() - at));
    EXPECT_EQ(sum.HexDigest(), Digest(bytes));
    // HexDigest has finished the first message and reset the object, so nothing of it may reach
    // this digest.
    sum.Update("abc", 3);
    EXPECT_EQ(sum.HexDigest(), kDigestOfAbc);
}

TEST(Sha256, OfAFileGivesItsDigestAndSize) {
    TempDir dir;
    // Larger than the reader's piece, so the file is read in more than one.
    std::string bytes = MakeBytes(3 * 1024 * 1024 + 5, 3, false);
    WriteFileBytes(dir / "a.pak", bytes);
    WriteFileBytes(dir / "empty.pak", "");
    std::string hex, error;
    uint64_t size = 1;
    ASSERT_TRUE(Sha256OfFile(dir / "a.pak", hex, size, error)) << error;
    EXPECT_EQ(hex, Digest(bytes));
    EXPECT_EQ(size, bytes.size());
    ASSERT_TRUE(Sha256OfFile(dir / "empty.pak", hex, size, error)) << error;
    EXPECT_EQ(hex, Digest(""));
    // The size still held 3145733 from the larger file, so the 0 must have been set by the call.
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(Sha256OfFile(dir / "missing.pak", hex, size, error));
    EXPECT_NE(error.find("missing.pak"), std::string::npos) << error;
}

TEST(PakManifest, WrittenAndReadBack) {
    TempDir dir;
    std::filesystem::create_directories(dir / "pak");
    // The paks named here do not exist on disk: the writer records the sizes and digests it is
    // given. The last size is 2^64 - 1, the largest that fits, and must survive the round trip.
    std::vector<ManifestEntry> entries = {
        {kManifestIndexPath, 120, Digest("index")},
        {"pak/a01.pak", 0, Digest("")},
        {"pak/sub/b.pak", 18446744073709551615ull, kDigestOfAbc},
    };
    std::string file = dir / kManifestPath, error;
    ASSERT_TRUE(WriteManifest(file, entries, error)) << error;
    EXPECT_EQ(ReadFileBytes(file), Line("PXCategroy/pak_index.dat", "120", Digest("index")) +
                                       Line("pak/a01.pak", "0", Digest("")) +
                                       Line("pak/sub/b.pak", "18446744073709551615", kDigestOfAbc));
    // The temporary file beside the manifest must be gone after a successful write.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    std::vector<ManifestEntry> read;
    ASSERT_TRUE(ReadManifest(file, read, error)) << error;
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].path, entries[i].path);
        EXPECT_EQ(read[i].size, entries[i].size);
        EXPECT_EQ(read[i].sha256, entries[i].sha256);
    }

    // A second write replaces the first whole.
    entries.resize(1);
    ASSERT_TRUE(WriteManifest(file, entries, error)) << error;
    ASSERT_TRUE(ReadManifest(file, read, error)) << error;
    // The vector held three entries from the first read. Finding one shows that the file was
    // replaced and that ReadManifest replaces the vector's content instead of appending.
    EXPECT_EQ(read.size(), 1u);
}

TEST(PakManifest, MalformedLinesAreRefusedWithTheirNumber) {
    const std::string sha = kDigestOfAbc;
    const std::string good = Line("pak/a.pak", "5", sha);
    struct Case {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"no final newline", good + "pak/b.pak 5 " + sha, 2},
        {"empty line", good + "\n", 2},
        {"two spaces", "pak/a.pak  5 " + sha + "\n", 1},
        {"a fourth field", good + Line("pak/b.pak", "5", sha + " x"), 2},
        {"carriage return", "pak/a.pak 5 " + sha + "\r\n", 1},
        {"upper-case digest", Line("pak/a.pak", "5", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"), 1},
        {"short digest", Line("pak/a.pak", "5", sha.substr(1)), 1},
        {"negative size", Line("pak/a.pak", "-5", sha), 1},
        {"size with a leading zero", Line("pak/a.pak", "05", sha), 1},
        {"size past 64 bits", Line("pak/a.pak", "18446744073709551616", sha), 1},
        {"size not a number", Line("pak/a.pak", "5k", sha), 1},
        {"absolute path", good + good + Line("/etc/a.pak", "5", sha), 2},
        {"parent component", good + Line("pak/../../a.pak", "5", sha), 2},
        {"backslash", Line("pak\\a.pak", "5", sha), 1},
        {"empty component", Line("pak//a.pak", "5", sha), 1},
        {"drive", Line("c:/a.pak", "5", sha), 1},
        {"path listed twice", good + Line("pak/b.pak", "1", sha) + good, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string file = dir / "manifest.txt";
        WriteFileBytes(file, c.text);
        // Filled beforehand so that a reader that clears or changes the vector before it has
        // accepted the whole file is noticed.
        std::vector<ManifestEntry> read = {{"kept", 1, sha}};
        std::string error;
        EXPECT_FALSE(ReadManifest(file, read, error));
        // The colons on both sides pin the number: an expected 1 does not match a reported 12.
        EXPECT_NE(error.find("manifest.txt:" + std::to_string(c.line) + ": "), std::string::npos)
            << error;
        ASSERT_EQ(read.size(), 1u);  // nothing is handed out from a refused manifest
        EXPECT_EQ(read[0].path, "kept");
    }
}

TEST(PakManifest, AnEmptyManifestHoldsNothingAndAMissingOneIsAnError) {
    TempDir dir;
    WriteFileBytes(dir / "manifest.txt", "");
    std::vector<ManifestEntry> read;
    std::string error;
    // A file of no bytes has no last line that could lack its newline, so it is valid and gives no
    // entries.
    EXPECT_TRUE(ReadManifest(dir / "manifest.txt", read, error)) << error;
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(ReadManifest(dir / "none.txt", read, error));
    EXPECT_NE(error.find("none.txt"), std::string::npos) << error;
}

TEST(PakManifest, WriterRefusesEntriesThatCannotBeRead) {
    TempDir dir;
    std::string file = dir / "manifest.txt";
    // Not a valid manifest, just a marker that shows whether the writer touched the file.
    WriteFileBytes(file, "old");
    struct Case {
        const char* what;
        ManifestEntry entry;
    } cases[] = {
        {"space in the path", {"pak/a b.pak", 1, kDigestOfAbc}},
        {"newline in the path", {"pak/a\n.pak", 1, kDigestOfAbc}},
        {"parent component", {"../a.pak", 1, kDigestOfAbc}},
        {"bad digest", {"pak/a.pak", 1, "xyz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // A good entry comes before the bad one, so a writer that checked entries while writing
        // over the file would leave its first line behind. All entries have to pass before the old
        // content is replaced.
        EXPECT_FALSE(WriteManifest(file, {{"pak/ok.pak", 1, kDigestOfAbc}, c.entry}, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadFileBytes(file), "old");
    }
    std::string error;
    // The same path twice is refused even though the sizes differ, matching the reader, which
    // would reject the second line.
    EXPECT_FALSE(WriteManifest(file, {{"pak/a.pak", 1, kDigestOfAbc}, {"pak/a.pak", 2, kDigestOfAbc}}, error));
}
