// Package files on disk: round trips, the exact bytes of both files, paths and limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/BaseDirs.h"
#include "support/PackageFixture.h"

namespace fs = std::filesystem;

using PackageFormat = PackageFixture;

// Sizes sit on both sides of the 2097152-byte block limit, and the package is closed and reopened
// before reading, so block counts and contents must come from the files on disk, not from state
// left by the adds.
TEST_F(PackageFormat, RoundTripsMembersAcrossBlockBoundaries) {
    const size_t sizes[] = {0, 1, 2097152, 2097153, 3000000};
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    for (size_t size : sizes)
        AddMember("m" + std::to_string(size) + ".bin", MakeBytes(size, unsigned(size), size > 1000));
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 5);
    for (size_t size : sizes) {
        // Members were added in lower case, so looking them up in upper case also checks that case
        // is folded on lookup.
        std::string name = "M" + std::to_string(size) + ".BIN";
        EXPECT_EQ(Load(name.c_str()), MakeBytes(size, unsigned(size), size > 1000)) << size;
        // Rounds up to whole blocks: size 0 gives 0 blocks, 2097152 gives 1, and 2097153 gives
        // 4194304 / 2097152 = 2.
        EXPECT_EQ(pkg.FindEntry(name.c_str())->blockCount, int((size + 2097151) / 2097152));
    }
    EXPECT_EQ(pkg.FindEntry("m2097153.bin")->blocks[1].unpackedSize, 1u);
}

// Members go in as b.txt, then A/C.txt, but the index must list them by normalised name. The
// expected streams are compressed separately through LibraryStream, so a change of level, block
// size or field order shows up here.
TEST_F(PackageFormat, BothFilesAreByteExact) {
    std::string small = "hello hello hello";
    std::string large = MakeBytes(2097153, 7);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("b.txt", small);
    AddMember("A/C.txt", large);  // stored as a/c.txt, which sorts first
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    std::string index = IndexBytes();
    std::string data = DataBytes();

    ASSERT_GE(index.size(), 48u);
    EXPECT_EQ(index.substr(0, 16), std::string("CobaltrixDatPkg\0", 16));
    // The eight header words from offset 16: word 3 (offset 28) is the compression level, word 4
    // is where the entries begin, word 5 the member count and word 6 the byte length of all
    // entries. An entry takes 11 fixed bytes, its name and 12 bytes per block: 11 + 7 + 24 = 42
    // for a/c.txt and 11 + 5 + 12 = 28 for b.txt, so 70.
    const uint32_t words[] = {1000, 0, 1, 3, 48, 2, (11 + 7 + 24) + (11 + 5 + 12), 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(U32At(index, 16 + 4 * i), words[i]) << i;
    EXPECT_EQ(index.size(), 48u + words[6]);
    // Both files share their first 32 bytes; the index header goes on to 48, while streams in the
    // data file start at 32.
    EXPECT_EQ(data.substr(0, 32), index.substr(0, 32));

    struct Member {
        std::string name;
        std::vector<std::string> slices;
    } members[] = {{"a/c.txt", {large.substr(0, 2097152), large.substr(2097152)}},
                   {"b.txt", {small}}};
    size_t at = 48, streamBytes = 0;
    for (const Member& m : members) {
        ASSERT_EQ(uint8_t(index[at]), m.name.size());
        EXPECT_EQ(index.substr(at + 1, m.name.size()), m.name);
        at += 1 + m.name.size();
        EXPECT_EQ(U16At(index, at), m.slices.size());
        uint32_t packed = 0, unpacked = 0;
        // Skips the block count (2 bytes), unpacked total (4) and packed total (4) to reach the
        // block records, each holding packed size, unpacked size and data offset.
        size_t record = at + 10;
        for (const std::string& slice : m.slices) {
            std::string stream = LibraryStream(slice, 3);
            EXPECT_EQ(uint8_t(stream.at(1)) >> 6, 1) << "level bits of a level-3 stream";
            EXPECT_EQ(U32At(index, record), stream.size());
            EXPECT_EQ(U32At(index, record + 4), slice.size());
            // Finds the stream through its recorded offset, because data follows the order of
            // adding and not the index's name order.
            EXPECT_EQ(data.substr(U32At(index, record + 8), stream.size()), stream);
            packed += uint32_t(stream.size());
            unpacked += uint32_t(slice.size());
            record += 12;
        }
        EXPECT_EQ(U32At(index, at + 2), unpacked);
        EXPECT_EQ(U32At(index, at + 6), packed);
        streamBytes += packed;
        at = record;
    }
    // Header plus streams must account for the whole file, so there is no padding, gap or trailer.
    EXPECT_EQ(data.size(), 32 + streamBytes);
}

TEST_F(PackageFormat, EmptyPackageFiles) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    // Closing without SaveIndex and without members leaves only the 32-byte data header, and with
    // no index the package cannot be opened.
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(DataBytes().size(), 32u);
    EXPECT_FALSE(fs::exists(dir / "pack.zpi"));
    EXPECT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OPENFAILED);

    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    std::string index = IndexBytes();
    ASSERT_EQ(index.size(), 48u);
    EXPECT_EQ(U32At(index, 36) + U32At(index, 40) + U32At(index, 44), 0u);
    // The temporary index must be gone once SaveIndex has succeeded.
    EXPECT_FALSE(fs::exists(dir / "pack.zpi.tmp"));
    EXPECT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 0);
}

TEST_F(PackageFormat, OwnCompressionLevelIsKept) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    std::string index = IndexBytes(), data = DataBytes();
    // Level 9 goes into both headers, since a package whose first 32 bytes differ between the
    // files is refused, as the end of this test checks.
    PutU32At(index, 28, 9);
    PutU32At(data, 28, 9);
    WriteFileBytes(dir / "pack.zpi", index);
    WriteFileBytes(dir / "pack.zpd", data);
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    std::string text = MakeBytes(100000, 3);
    AddMember("t.txt", text);
    EXPECT_EQ(pkg.FindEntry("t.txt")->packedSize, LibraryStream(text, 9).size());
    EXPECT_EQ(Load("t.txt"), text);
    // Copied out while the package is open, because the stream's first bytes are inspected after
    // closing.
    const uint32_t offset = pkg.FindEntry("t.txt")->blocks[0].offset;

    PutU32At(data, 28, 3);  // data header no longer equal to the index header
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    std::string current = DataBytes();
    EXPECT_EQ(uint8_t(current.at(offset + 1)) >> 6, 3) << "level bits of a level-9 stream";
    // Only the 32 header bytes change, so the streams stay intact and the mismatch alone must
    // cause the refusal.
    current.replace(0, 32, data.substr(0, 32));
    WriteFileBytes(dir / "pack.zpd", current);
    EXPECT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_BADFORMAT);
}

TEST_F(PackageFormat, NamesAreNormalisedAndLimitedToOneLengthByte) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("data/map/a.bmp", "bitmap");
    EXPECT_EQ(Load("Data\\Map\\A.BMP"), "bitmap");
    unsigned long size = 99;
    // A name too long to be a member is simply not found, and the caller's size keeps its old
    // value.
    EXPECT_FALSE(pkg.CheckFile(std::string(260, 'a').c_str(), &size));
    EXPECT_EQ(size, 99u);
    EXPECT_TRUE(pkg.CheckFile("data/map/a.bmp", nullptr));

    struct Case {
        size_t length;
        int result;
    } cases[] = {{255, ZKPRESULT_OK}, {256, ZKPRESULT_INVALIDARG}, {259, ZKPRESULT_INVALIDARG}};
    for (const Case& c : cases) {
        // Splits the name at a slash so that no single path component exceeds the usual 255-byte
        // file system limit: length 256 gives 100 + 1 + 155.
        std::string path = std::string(100, 'd') + "/" + std::string(c.length - 101, 'f');
        WriteFileBytes(dir / path, "x");
        EXPECT_EQ(pkg.AddPath(path.c_str()), c.result) << c.length;
        EXPECT_EQ(pkg.CheckFile(path.c_str(), nullptr), c.result == ZKPRESULT_OK) << c.length;
    }
    // Inside a directory tree such names stop the add with the same result, also when the
    // joined path is longer than the name rule allows.
    for (size_t length : {256, 270}) {
        std::string tree = "tree" + std::to_string(length);
        // The two slashes and 100 d's account for the 102: with "tree256", 7 + 102 + 147 = 256.
        std::string deep = tree + "/" + std::string(100, 'd') + "/" +
                           std::string(length - tree.size() - 102, 'f');
        WriteFileBytes(dir / deep, "x");
        EXPECT_EQ(pkg.AddPath(tree.c_str()), ZKPRESULT_INVALIDARG) << length;
        EXPECT_EQ(pkg.GetFileCount(), 2) << length;  // nothing of the tree was added
    }
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 2);
}

// A position counts bytes up to and including the one wanted, so 2097152 is still in block 0 and
// 2097153 is the first in block 1. The member's size itself is valid, one more is out of range,
// and an empty member has no block even for position 0.
TEST_F(PackageFormat, LocateBlockBoundaries) {
    std::string bytes = MakeBytes(3000000, 5);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("big.bin", bytes);
    AddMember("empty.bin", "");
    struct Case {
        const char* name;
        unsigned long position;
        int result, block;
        uint32_t start, size;
    } cases[] = {
        {"big.bin", 0, ZKPRESULT_OK, 0, 0, 2097152},
        {"big.bin", 2097152, ZKPRESULT_OK, 0, 0, 2097152},
        {"big.bin", 2097153, ZKPRESULT_OK, 1, 2097152, 902848},
        {"big.bin", 3000000, ZKPRESULT_OK, 1, 2097152, 902848},
        {"big.bin", 3000001, ZKPRESULT_OUTOFRANGE, -1, 0, 0},
        {"empty.bin", 0, ZKPRESULT_BADBLOCK, -1, 0, 0},
        {"none.bin", 0, ZKPRESULT_NOTFOUND, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // Declared afresh for each case, so a block index of -1 cannot be left over from an
        // earlier one.
        CUncompBlockInfo info;
        EXPECT_EQ(pkg.LocateBlock(c.name, c.position, info), c.result) << c.position;
        EXPECT_EQ(info.blockIndex, c.block) << c.position;
        if (c.result != ZKPRESULT_OK) continue;
        EXPECT_EQ(info.blockCount, 2);
        EXPECT_EQ(info.start, c.start);
        EXPECT_EQ(info.size, c.size);
        // Locating only describes the block; its bytes come from ReadBlock.
        EXPECT_EQ(info.data, nullptr);
    }
    CUncompBlockInfo info;
    ASSERT_EQ(pkg.ReadBlock("BIG.BIN", 1, info), ZKPRESULT_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data), info.size), bytes.substr(2097152));
    EXPECT_EQ(info.start, 2097152u);
    EXPECT_EQ(pkg.ReadBlock("big.bin", 2, info), ZKPRESULT_BADBLOCK);
    EXPECT_EQ(pkg.ReadBlock("big.bin", -1, info), ZKPRESULT_BADBLOCK);
    // Both failed reads left the result of the earlier successful one in place.
    EXPECT_EQ(info.blockIndex, 1);
}

TEST_F(PackageFormat, MakePathsChoosesTheBaseDirectory) {
    TempDir first, second;
    std::string d1 = first.str(), d2 = second.str();
    SetBaseDirs(d1.c_str(), d2.c_str());
    // An empty file is enough, as the choice of directory depends on the data file existing, not
    // on its contents.
    WriteFileBytes(second / "pack.zpd", "");
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"Pack", d2 + "/pack"},         // found in the second directory
        {"pack.zpd", d1 + "/pack"},     // probed as pack.zpd.zpd, so the first directory
        {"other.zpi", d1 + "/other"},
        {"Sub\\Name", d1 + "/sub/name"},
    };
    for (const Case& c : cases) {
        pkg.MakePaths(c.name);
        EXPECT_EQ(pkg.IndexPath(), c.path + ".zpi") << c.name;
        EXPECT_EQ(pkg.DataPath(), c.path + ".zpd") << c.name;
    }
    SetBaseDirs(nullptr, nullptr);  // never set: the current directory
    pkg.MakePaths("pack");
    EXPECT_EQ(pkg.IndexPath(), "pack.zpi");
    // Base directories outlive this test's objects, so they are set back before the temporary ones
    // go. The checks above are all EXPECT, which does not return early, so this line is reached
    // even when one fails.
    SetBaseDirs(base.c_str(), base.c_str());
}

TEST_F(PackageFormat, RefusesToGrowTheDataFilePastTwoGiB) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    // Leaves 100 bytes below the limit of 2147483647: the stream of the 50-byte member fits, that
    // of the 200-byte one does not.
    const uintmax_t nearLimit = 2147483647u - 100;
    fs::resize_file(dir / "pack.zpd", nearLimit);  // sparse
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    WriteFileBytes(dir / "small.bin", MakeBytes(50, 1, false));
    WriteFileBytes(dir / "large.bin", MakeBytes(200, 2, false));
    EXPECT_EQ(pkg.AddPath("small.bin"), ZKPRESULT_OK);
    EXPECT_EQ(pkg.AddPath("large.bin"), ZKPRESULT_COMPRESSFAILED);
    // A refused add must leave no entry behind, and the member added just before it must still
    // load.
    EXPECT_FALSE(pkg.CheckFile("large.bin", nullptr));
    EXPECT_NE(std::string(pkg.LastError()).find("large.bin"), std::string::npos);
    EXPECT_LE(fs::file_size(dir / "pack.zpd"), 2147483647u);
    EXPECT_EQ(Load("small.bin"), MakeBytes(50, 1, false));
}

TEST_F(PackageFormat, OpenRules) {
    EXPECT_EQ(pkg.GetFileCount(), 0);
    EXPECT_EQ(pkg.AddPath("x"), ZKPRESULT_NOTOPEN);
    EXPECT_EQ(pkg.RemoveFile("x"), ZKPRESULT_NOTOPEN);
    unsigned long progress = 0;
    EXPECT_EQ(pkg.CompactStep(&progress, nullptr), ZKPRESULT_NOTOPEN);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("a.txt", "abc");
    // An invalid mode is rejected before the current package is closed.
    EXPECT_EQ(pkg.OpenPackage("pack", 2), ZKPRESULT_INVALIDARG);
    EXPECT_TRUE(pkg.CheckFile("a.txt", nullptr));  // still open
    // On input, size is the buffer's capacity. The member needs 3 bytes, and the failed call
    // leaves 2 there instead of reporting 3; a null buffer does not turn the call into a size
    // query either.
    unsigned long size = 2;
    char buffer[3];
    EXPECT_EQ(pkg.LoadFile("a.txt", buffer, &size), ZKPRESULT_OUTOFRANGE);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(pkg.LoadFile("a.txt", nullptr, &size), ZKPRESULT_OUTOFRANGE);
    // A missing source file on disk gives OPENFAILED, while a name missing from the package gives
    // NOTFOUND.
    EXPECT_EQ(pkg.AddPath("missing.txt"), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(pkg.RemoveFile("missing.txt"), ZKPRESULT_NOTFOUND);
}
