// The one index parser: damaged indexes as the library's open and zkpack verify see them
// (verify asks for every fault, the open stops at the first that refuses the index), and the
// same records and faults however the bytes arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/PackageIndexParser.h"
#include "support/PackageFixture.h"
#include "support/PackageIndexBytes.h"

namespace {

using Kind = IndexFaultKind;

// Index of the fixture: one member "m" of 10 bytes with one block, and one free record.
//   36 entry count, 40 entry area size, 48 name length, 49 name, 50 block count,
//   52 unpacked size, 56 packed size, 60 block record (stored size, unpacked size, offset),
//   72 free record; 80 bytes in all.
constexpr size_t kBlockCountAt = 50, kUnpackedAt = 52, kPackedAt = 56, kStoredAt = 60, kBlockUnpackedAt = 64;

// What the visitor was handed, as text that two walks can be compared by.
class Recorder final : public IndexVisitor {
public:
    // The name is built from pointer and length because in the index its bytes run straight into
    // the block count, with no terminator between. An intact fixture entry comes out as "entry
    // 0@48 m: stored/10@32", and a refused one differs by the word " refused", so two walks that
    // disagree on it do not compare equal.
    bool Entry(const IndexEntry& entry) override {
        seen += "entry " + std::to_string(entry.number) + "@" + std::to_string(entry.at) + " " +
                std::string(entry.name, entry.nameLength) + (entry.refused ? " refused" : "") + ":";
        for (int k = 0; k < entry.blockCount; ++k)
            seen += " " + std::to_string(entry.blocks[k].storedSize) + "/" + std::to_string(entry.blocks[k].unpackedSize) +
                    "@" + std::to_string(entry.blocks[k].offset);
        seen += "\n";
        return true;
    }
    // Written as size@offset, the same order in which the record's two fields lie at bytes 72 and
    // 76 of the fixture.
    bool Free(const FreeRecord& span) override {
        seen += "free " + std::to_string(span.size) + "@" + std::to_string(span.offset) + "\n";
        return true;
    }
    // Grows with every record and is never cleared, so each walk that is to be compared needs a
    // Recorder of its own.
    std::string seen;
};

// Keeps the order of the faults, so comparing with an expected list also checks which fault was
// found first.
std::vector<Kind> KindsOf(const IndexParse& parse) {
    std::vector<Kind> kinds;
    for (const IndexFault& fault : parse.faults) kinds.push_back(fault.kind);
    return kinds;
}

// Puts the four flags and all seven fields of each fault into one text, so a single string
// comparison covers the whole result. A "!" after the kind marks a fault that refuses the index.
std::string Describe(const IndexParse& parse) {
    std::string text = std::string(parse.accepted ? "accepted" : "refused") + (parse.complete ? " complete" : "") +
                       (parse.trailing ? " trailing" : "") + (parse.recordsAgree ? " agree" : "") + "\n";
    for (const IndexFault& f : parse.faults)
        text += std::to_string(static_cast<int>(f.kind)) + (f.refuses ? "!" : "") + " entry " +
                std::to_string(f.entry) + " block " + std::to_string(f.block) + " at " + std::to_string(f.at) + " " +
                std::to_string(f.value) + "/" + std::to_string(f.expected) + " " + f.name + "\n";
    return text;
}

// The length goes along explicitly since an index holds zero bytes, and a damaged one may end
// anywhere.
IndexParse ParseBytes(const std::string& index, IndexFaults mode, Recorder& recorder) {
    return ParsePackageIndex(reinterpret_cast<const unsigned char*>(index.data()), index.size(), mode, recorder);
}

// The index handed over piece bytes at a time, the bytes a call did not take handed again.
IndexParse ParseInPieces(const std::string& index, size_t piece, IndexFaults mode, Recorder& recorder) {
    // One parser lives through the whole loop: what it learned from earlier pieces has to carry
    // over to the next Feed.
    PackageIndexParser parser(mode, recorder);
    std::string held;
    size_t next = 0;
    while (!parser.Done()) {
        // Once next has reached the end, substr gives an empty string rather than throwing, so
        // this line needs no check of its own.
        held += index.substr(next, piece);
        next = std::min(index.size(), next + piece);
        const bool last = next == index.size();
        size_t used = parser.Feed(reinterpret_cast<const unsigned char*>(held.data()), held.size(), last);
        // What Feed did not take stays at the front of held, and the next piece is appended behind
        // it, so the parser meets the bytes in file order with none lost or repeated.
        held.erase(0, used);
        // After the last bytes nothing more can come. Without this break a parser that still was
        // not done would loop here for ever; with it the expectation below fails instead.
        if (last && !parser.Done()) break;
    }
    EXPECT_TRUE(parser.Done());
    return parser.Result();
}

IndexParse ParseFile(const std::string& path, IndexFaults mode, Recorder& recorder) {
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(path.c_str());
    EXPECT_NE(file, nullptr) << path;
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and an empty result returned before the null pointer would be used.
    if (!file) return IndexParse{};
    return ParsePackageIndex(*file, mode, recorder);
}

}  // namespace

class PackageIndexParserTest : public PackageFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
        AddMember("m", "abcdefghij");
        AddMember("r", "freed");
        // Adding "r" and removing it again is what leaves the one free record in the index.
        ASSERT_EQ(pkg.RemoveFile("r"), ZKPRESULT_OK);
        ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
        goodIndex = IndexBytes();
        // Guards the byte positions the damages rely on: 48 bytes of header, 24 for the entry (1 +
        // 1 + 2 + 4 + 4 and a block record of 12) and 8 for the free record make 80.
        ASSERT_EQ(goodIndex.size(), 80u);
    }
    std::string goodIndex;
};

TEST_F(PackageIndexParserTest, DamagedIndexesAsTheOpenAndVerifySeeThem) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::vector<Kind> every;  // what verify is told, in order
        bool opens;               // what the library's open does
    } cases[] = {
        {"intact", [](std::string&) {}, {}, true},
        {"cut inside the header", [](std::string& b) { b.resize(47); }, {Kind::kHeaderCut}, false},
        {"wrong magic", [](std::string& b) { b[3] = 'X'; }, {Kind::kBadMagic}, false},
        {"header size field 49", [](std::string& b) { PutU32At(b, 32, 49); }, {Kind::kHeaderSize}, true},
        {"cut inside the name", [](std::string& b) { b.resize(49); }, {Kind::kEntryCut}, false},
        {"cut inside the block records", [](std::string& b) { b.resize(66); }, {Kind::kBlocksCut}, false},
        {"entry count beyond the file", [](std::string& b) { PutU32At(b, 36, 1000000); }, {Kind::kEntryCut}, false},
        // The name's byte and the length byte after it read as a block count of 365.
        {"name length 0", [](std::string& b) { b[48] = 0; }, {Kind::kEmptyName, Kind::kBlocksCut}, false},
        {"negative block count", [](std::string& b) { b[kBlockCountAt + 1] = char(0xFF); }, {Kind::kNegativeBlocks},
         false},
        {"stored size above the packed buffer", [](std::string& b) { PutU32At(b, kStoredAt, 2162689); },
         {Kind::kStoredSize, Kind::kPackedSum}, false},
        {"stored size 0", [](std::string& b) { PutU32At(b, kStoredAt, 0); }, {Kind::kStoredSize, Kind::kPackedSum},
         true},
        {"block above the block buffer",
         [](std::string& b) {
             // One byte more than the 2,097,152 a block holds. Both sizes are raised together so
             // that no kUnpackedSum joins the expected faults.
             PutU32At(b, kBlockUnpackedAt, 2097153);
             PutU32At(b, kUnpackedAt, 2097153);  // the sum still agrees
         },
         {Kind::kBlockCount, Kind::kBlockHolds}, false},
        {"block sizes not adding up", [](std::string& b) { PutU32At(b, kUnpackedAt, 11); }, {Kind::kUnpackedSum},
         false},
        {"packed size not the blocks'", [](std::string& b) { PutU32At(b, kPackedAt, 99); }, {Kind::kPackedSum}, true},
        {"entry area size off by one", [](std::string& b) { PutU32At(b, 40, U32At(b, 40) + 1); }, {Kind::kEntryArea},
         true},
        {"cut inside the free records", [](std::string& b) { b.resize(76); }, {Kind::kFreeCut}, false},
        {"bytes after the free records", [](std::string& b) { b += "xyz"; }, {Kind::kTrailing}, true},
    };
    // Read once before the loop and written back for every case, so no case depends on what an
    // earlier one left in the data file.
    const std::string data = DataBytes();
    for (const Case& c : cases) {
        // A fresh copy each round; damages do not add up from case to case.
        std::string index = goodIndex;
        c.damage(index);
        WriteFileBytes(dir / "pack.zpi", index);
        WriteFileBytes(dir / "pack.zpd", data);

        Recorder everyRecorder, firstRecorder, fileRecorder;
        const IndexParse every = ParseBytes(index, IndexFaults::kEvery, everyRecorder);
        EXPECT_EQ(KindsOf(every), c.every) << c.what << "\n" << Describe(every);
        EXPECT_EQ(every.accepted, c.opens) << c.what;
        bool refused = false;
        for (const IndexFault& fault : every.faults) refused = refused || fault.refuses;
        // Ties the two ways of saying it together: an index is accepted exactly when none of its
        // faults has refuses set.
        EXPECT_EQ(refused, !c.opens) << c.what;

        // The open's walk stops at the first fault that refuses the index, and names only it.
        const IndexParse first = ParseBytes(index, IndexFaults::kFirst, firstRecorder);
        EXPECT_EQ(first.accepted, c.opens) << c.what;
        // Faults that leave the index readable are not reported in this mode. With the packed size
        // set to 99, kEvery names kPackedSum while kFirst names nothing.
        if (c.opens) {
            EXPECT_TRUE(first.faults.empty()) << c.what << "\n" << Describe(first);
        } else {
            // Has to stop the test on a mismatch, since faults[0] is read below.
            ASSERT_EQ(first.faults.size(), 1u) << c.what << "\n" << Describe(first);
            // The first refusing fault need not be the first fault, so it is searched for. For a
            // stored size of 2162689 the list is kStoredSize, kPackedSum; the latter alone leaves
            // an index accepted, so kStoredSize is the one expected here.
            const IndexFault* firstRefusing = nullptr;
            for (const IndexFault& fault : every.faults)
                if (fault.refuses && !firstRefusing) firstRefusing = &fault;
            ASSERT_NE(firstRefusing, nullptr) << c.what;
            EXPECT_EQ(first.faults[0].kind, firstRefusing->kind) << c.what;
        }

        // Read from the file in windows, the index says the same.
        const IndexParse fromFile = ParseFile(dir / "pack.zpi", IndexFaults::kEvery, fileRecorder);
        EXPECT_EQ(Describe(fromFile), Describe(every)) << c.what;
        EXPECT_EQ(fileRecorder.seen, everyRecorder.seen) << c.what;

        EXPECT_EQ(pkg.OpenPackage("pack", 0), c.opens ? ZKPRESULT_OK : ZKPRESULT_OPENFAILED) << c.what;
        // The one member is listed after a successful open, and a refused open must leave no
        // entries behind.
        EXPECT_EQ(pkg.GetFileCount(), c.opens ? 1 : 0) << c.what;
        // Runs after refused opens too, so that the next round rewrites the two files with no
        // package open on them.
        pkg.ClosePackage();
    }
}

TEST_F(PackageIndexParserTest, FaultsSayWhereAndWhat) {
    std::string index = goodIndex;
    // This one edit gives two faults: the stored size itself, and the packed size that no longer
    // matches the sum of the stored sizes. With the two edits below that makes four.
    PutU32At(index, kStoredAt, 0);
    PutU32At(index, 40, U32At(index, 40) + 1);
    index += "xyz";
    Recorder recorder;
    const IndexParse parse = ParseBytes(index, IndexFaults::kEvery, recorder);
    ASSERT_EQ(parse.faults.size(), 4u) << Describe(parse);
    const IndexFault& stored = parse.faults[0];
    EXPECT_EQ(stored.kind, Kind::kStoredSize);
    EXPECT_FALSE(stored.refuses);  // the library reads such an index; its block fails to read
    EXPECT_EQ(stored.entry, 0u);
    EXPECT_EQ(stored.block, 0u);
    // The position is where the entry starts, not the block record at byte 60; entry and block
    // numbers tell which record is meant.
    EXPECT_EQ(stored.at, 48u);
    EXPECT_EQ(stored.value, 0u);
    EXPECT_EQ(stored.name, "m");
    const IndexFault& packed = parse.faults[1];
    EXPECT_EQ(packed.kind, Kind::kPackedSum);
    // The value is the sum over the blocks, now 0, and expected is the packed size the entry
    // states, which was left untouched.
    EXPECT_EQ(packed.value, 0u);
    EXPECT_EQ(packed.expected, U32At(goodIndex, kPackedAt));
    const IndexFault& area = parse.faults[2];
    EXPECT_EQ(area.kind, Kind::kEntryArea);
    EXPECT_EQ(area.value, U32At(goodIndex, 40) + 1);
    // A name of one byte and one block take 24 bytes, the distance from byte 48 to the free record
    // at 72. The field was raised to one more than that.
    EXPECT_EQ(area.expected, EntryRecordSize(1, 1));
    const IndexFault& trailing = parse.faults[3];
    EXPECT_EQ(trailing.kind, Kind::kTrailing);
    // Position of the first byte past the free record; the value counts the bytes found there.
    EXPECT_EQ(trailing.at, 80u);
    EXPECT_EQ(trailing.value, 3u);
    EXPECT_TRUE(parse.accepted);
    // The walk reached the end of the records, so complete is set even though the records do not
    // agree with the sizes stated for them.
    EXPECT_TRUE(parse.complete);
    EXPECT_FALSE(parse.recordsAgree);
    // The entry with the bad block is still handed to the visitor, unchanged and not marked
    // refused, and the free record after it as well.
    EXPECT_EQ(recorder.seen, "entry 0@48 m: 0/10@32\nfree " + std::to_string(U32At(goodIndex, 72)) + "@" +
                                 std::to_string(U32At(goodIndex, 76)) + "\n");
}

// Records across the edges of every piece, and an index larger than one read window: the
// same records and faults as read at once, and the library opens the large one.
TEST_F(PackageIndexParserTest, PiecesAndWindowsReadAsTheWholeIndex) {
    std::vector<IndexMember> members;
    // The blocks lie one behind the other from byte 32, where the fixture's first block lies too.
    // After 60,000 blocks of 100 bytes offset stands at 6,000,032.
    uint32_t offset = 32;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        // Zero padding keeps the names in ascending order, and all are 19 bytes long, so an entry
        // takes 270 bytes and the 3000 entries 810,000.
        snprintf(name, sizeof name, "dir/member%05d.bin", i);
        IndexMember member{name, {}, 0};
        for (int k = 0; k < 20; ++k) {
            // All blocks but the last are full, as the block count check demands; the unpacked
            // size becomes 19 * 2,097,152 + 7 = 39,845,895.
            const uint32_t size = k < 19 ? kBlockSize : 7;
            member.blocks.push_back(BlockRecord{100, size, offset});
            member.unpackedSize += size;
            offset += 100;
        }
        members.push_back(member);
    }
    members[2999].blocks[3].storedSize = 0;  // a fault in the last window
    const std::string large = IndexOf(members, {FreeRecord{8, 40, true}});
    // If the index fitted into one read, the file walk below would pass without ever crossing a
    // window's edge.
    ASSERT_GT(large.size(), PackageIndexParser::kLargestRecord + (64u << 10));
    std::string damaged = goodIndex;
    // This damage refuses the index, so stopping at the first fault is compared for pieces and
    // windows too.
    PutU32At(damaged, kStoredAt, 2162689);

    for (const std::string* index : std::vector<const std::string*>{&goodIndex, &damaged, &large}) {
        for (IndexFaults mode : {IndexFaults::kEvery, IndexFaults::kFirst}) {
            Recorder whole;
            const std::string expected = Describe(ParseBytes(*index, mode, whole));
            // 5 and 11 have no factor in common with the 12 bytes of a block record, so the edges
            // drift through all positions inside such records.
            for (size_t piece : {1, 2, 5, 11, 4096}) {
                Recorder pieces;
                EXPECT_EQ(Describe(ParseInPieces(*index, piece, mode, pieces)), expected) << "piece " << piece;
                EXPECT_EQ(pieces.seen, whole.seen) << "piece " << piece;
            }
            WriteFileBytes(dir / "windows.zpi", *index);
            Recorder windows;
            EXPECT_EQ(Describe(ParseFile(dir / "windows.zpi", mode, windows)), expected);
            EXPECT_EQ(windows.seen, whole.seen);
        }
    }

    WriteFileBytes(dir / "pack.zpi", large);
    // The data file is made from the index alone and holds none of the blocks, so the open has to
    // succeed without reading them. The block with stored size 0 must not stop it either.
    WriteFileBytes(dir / "pack.zpd", DataHeaderOf(large));
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 3000);
    const PackageEntry* lastMember = pkg.FindEntry("dir/member02999.bin");
    ASSERT_NE(lastMember, nullptr);
    EXPECT_EQ(lastMember->blockCount, 20);
    // offset was moved on past the last block, so that block begins 100 bytes before it.
    EXPECT_EQ(lastMember->blocks[19].offset, offset - 100);
    EXPECT_EQ(lastMember->unpackedSize, 19 * kBlockSize + 7);
}
