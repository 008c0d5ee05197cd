// The category index: reading, duplicate reports, hand-out order and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZkPackage.h"
#include "pak/CPakIndexDataForInternal.h"
#include "support/DataPackBytes.h"
#include "support/PakGame.h"
#include "PakIndexWriter.h"
#include "support/TempDir.h"

namespace {

// Relative to the root directory, which therefore has to be set before Load gets this name.
const char* kIndexName = "PXCategroy\\pak_index.dat";

// The log shows the root and the index name joined by a backslash, so the expected text is built
// that way on every platform.
std::string LoggedIndexPath(const TempDir& dir) {
    return dir.str() + "\\PXCategroy\\pak_index.dat";
}

// Overlapping matches count too, because each search restarts one character after the last hit:
// "aa" is found twice in "aaa". An empty what would give text.size() + 1.
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Puts the bytes in place as the index file, then loads them through the same root and relative
// name a game would use. The result is Load's own, so a test can pass damaged bytes and expect
// false.
bool LoadBytes(const TempDir& dir, const std::string& bytes, CPakIndexDataForInternal& index) {
    WritePakIndexBytes(dir.str(), bytes);
    index.SetRootDir(dir.str().c_str());
    return index.Load(kIndexName);
}

// Returns the names in the order GetPakInfos hands the paks out. The array has one slot more than
// there are paks, so it is not empty even for an empty index, and just the first n slots are read.
std::vector<std::string> PakNames(CPakIndexDataForInternal& index) {
    std::vector<PakIndexInfo*> infos(index.GetPakCount() + 1);
    uint32_t largest = 0;
    uint32_t n = index.GetPakInfos(infos.data(), static_cast<uint32_t>(infos.size()), largest);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) names.push_back(index.GetPakName(infos[i]));
    return names;
}

// Copies the names into strings, in hand-out order. The extra slot serves the same purpose as in
// PakNames, and the slots past n are left out of the result.
std::vector<std::string> FileNames(CPakIndexDataForInternal& index, PakIndexInfo* info) {
    std::vector<const char*> names(index.GetPakFileCount(info) + 1);
    uint32_t n = index.GetPakFileNames(info, names.data(), static_cast<uint32_t>(names.size()));
    return std::vector<std::string>(names.begin(), names.begin() + n);
}

}  // namespace

TEST(PakIndex, SixteenByteIndexHoldsNoPaks) {
    TempDir dir(true);
    CPakIndexDataForInternal index;
    // The header is four 32-bit words: the length of the whole file (16, as nothing follows), a
    // word whose value 7 does not stop the load, the category count and the total pak count.
    ASSERT_TRUE(LoadBytes(dir, Le32(16) + Le32(7) + Le32(0) + Le32(0), index));
    EXPECT_EQ(index.GetPakCount(), 0u);
    EXPECT_EQ(ReadTodaysLog(dir.str()), "");
}

// A count with its top bit set reads as negative and stands for zero records. The reader must then
// go on with the next record instead of refusing the file or looping two billion times.
TEST(PakIndex, NegativeCountsMeanNoRecords) {
    TempDir dir(true);
    CPakIndexDataForInternal index;
    // One category whose pak count has the top bit set, then a second one with one pak.
    std::string body = Le32(1) + Le32(0x80000000u) + Le32(2) + Le32(1) + std::string("p.pak") +
                       '\0' + Le32(0) + Le32(0) + Le32(0xFFFFFFFFu);
    // Two categories but a total of one pak, as the first category contributes none.
    std::string bytes = Le32(static_cast<uint32_t>(16 + body.size())) + Le32(0) + Le32(2) +
                        Le32(1) + body;
    ASSERT_TRUE(LoadBytes(dir, bytes, index));
    EXPECT_EQ(PakNames(index), std::vector<std::string>{"p.pak"});
    std::vector<PakIndexInfo*> infos(1);
    // Starts at 99 so that the 0 checked below must have been written by the call: the file count
    // 0xFFFFFFFF of p.pak counts as no files.
    uint32_t largest = 99;
    index.GetPakInfos(infos.data(), 1, largest);
    EXPECT_EQ(largest, 0u);
}

TEST(PakIndex, MissingFileIsReported) {
    TempDir dir(true);
    CPakIndexDataForInternal index;
    index.SetRootDir(dir.str().c_str());
    EXPECT_FALSE(index.Load(kIndexName));
    EXPECT_NE(ReadTodaysLog(dir.str()).find("Error: Can't open the index file: " +
                                            LoggedIndexPath(dir)),
              std::string::npos);
}

TEST(PakIndex, PaksAndNamesComeInHashOrder) {
    TempDir dir(true);
    PakIndexWriter w;
    w.Category(5).Pak("c.pak").File("c/one.txt").File("c/two.txt").File("c/three.txt");
    w.Category(6).Pak("a.pak").File("a/x.bin").Pak("b.pak");
    CPakIndexDataForInternal index;
    ASSERT_TRUE(LoadBytes(dir, w.Bytes(), index));
    ASSERT_EQ(index.GetPakCount(), 3u);

    // Room for exactly the three paks. The largest file count is 3, from c.pak; the other two hold
    // one file and none.
    std::vector<PakIndexInfo*> infos(3);
    uint32_t largest = 0;
    ASSERT_EQ(index.GetPakInfos(infos.data(), 3, largest), 3u);
    EXPECT_EQ(largest, 3u);
    // Three hashes need two comparisons of neighbours. The strict comparison also demands that the
    // hashes differ.
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(FileNameHash(index.GetPakName(infos[i])),
                  FileNameHash(index.GetPakName(infos[i + 1])));

    // The slot of c.pak depends on its hash, so it is looked up by name.
    PakIndexInfo* c = nullptr;
    for (PakIndexInfo* info : infos)
        if (std::string(index.GetPakName(info)) == "c.pak") c = info;
    ASSERT_NE(c, nullptr);
    std::vector<std::string> names = FileNames(index, c);
    ASSERT_EQ(names.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(FileNameHash(names[i].c_str()), FileNameHash(names[i + 1].c_str()));

    // The capacity limits what is handed out, and the largest count is among those.
    std::vector<const char*> two(2);
    EXPECT_EQ(index.GetPakFileNames(c, two.data(), 2), 2u);
    // With room for one pak, the largest count is that of the first pak in hash order, not the 3
    // of the whole index, unless c.pak happens to come first.
    EXPECT_EQ(index.GetPakInfos(infos.data(), 1, largest), 1u);
    EXPECT_EQ(largest, index.GetPakFileCount(infos[0]));

    index.Clear();
    EXPECT_EQ(index.GetPakCount(), 0u);
}

// A repeated pak name is reported, and the later record replaces the earlier one with its whole
// file list. A file hash shared by two paks is reported when the names differ by more than case.
// Inside one pak the later name silently replaces the earlier.
TEST(PakIndex, DuplicatesAreReportedAndTheLaterRecordWins) {
    struct Case {
        const char* what;
        PakIndexWriter index;
        const char* line;      // expected log line, or "" for none
        uint32_t paks;         // GetPakCount
        const char* pak;       // a pak to look into
        const char* fileNames; // its names in hash order, joined by ','
    };
    // Passed to File in place of the name's own hash, which makes two different names collide on
    // purpose.
    const uint32_t h = 12345;
    std::vector<Case> cases;
    cases.push_back({"same pak name twice",
                     PakIndexWriter().Pak("a.pak").File("old.txt").Pak("a.pak").File("new.txt"),
                     "Error: Pak name hash dup. a.pak - a.pak", 1, "a.pak", "new.txt"});
    cases.push_back({"same file in two paks",
                     PakIndexWriter().Pak("a.pak").File("f.txt").Pak("b.pak").File("f.txt"), "",
                     2, "b.pak", "f.txt"});
    cases.push_back({"same name but case in two paks",
                     PakIndexWriter().Pak("a.pak").File("f.txt", h).Pak("b.pak").File("F.TXT", h),
                     "", 2, "b.pak", "F.TXT"});
    cases.push_back({"two names one hash in two paks",
                     PakIndexWriter().Pak("a.pak").File("one.txt", h).Pak("b.pak").File("two.txt", h),
                     "Error: File name hash dup. one.txt - two.txt", 2, "b.pak", "two.txt"});
    cases.push_back({"two names one hash in one pak",
                     PakIndexWriter().Pak("a.pak").File("one.txt", h).File("two.txt", h), "", 1,
                     "a.pak", "two.txt"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        CPakIndexDataForInternal index;
        ASSERT_TRUE(LoadBytes(dir, c.index.Bytes(), index));
        EXPECT_EQ(index.GetPakCount(), c.paks);
        std::string log = ReadTodaysLog(dir.str());
        if (*c.line) {
            // The first count finds the expected report, the second shows that no other error
            // stands beside it.
            EXPECT_EQ(CountOf(log, c.line), 1u) << log;
            EXPECT_EQ(CountOf(log, "Error:"), 1u) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        std::vector<PakIndexInfo*> infos(c.paks);
        uint32_t largest = 0;
        index.GetPakInfos(infos.data(), c.paks, largest);
        // Stays in place if the pak is not found, so a missing pak cannot be mistaken for one
        // without files, which would give an empty string.
        std::string joined = "(no such pak)";
        for (PakIndexInfo* info : infos) {
            if (std::string(index.GetPakName(info)) != c.pak) continue;
            joined.clear();
            for (const std::string& n : FileNames(index, info))
                joined += (joined.empty() ? "" : ",") + n;
        }
        EXPECT_EQ(joined, c.fileNames);
    }
}

// Every count and string is checked against the bytes that are really there.
TEST(PakIndex, DamagedIndexIsRefused) {
    // Offsets used below: length at 0, category count at 8, total pak count at 12. The category
    // takes 8 bytes after the header, "a01.pak" with its zero 8 and two words 8 more, so the file
    // count is at 16 + 8 + 8 + 8 = 40. A file record is a name, its zero and a 4-byte hash; for
    // "c.txt" that is 6 + 4 = 10 bytes at the end.
    std::string good = PakIndexWriter().Pak("a01.pak").File("a/b.txt").File("c.txt").Bytes();
    // Corrects the length word after bytes were cut or added. Without this the length check alone
    // would refuse the file and the check meant by the case would go untested.
    auto withSize = [](std::string bytes) {
        return Le32(static_cast<uint32_t>(bytes.size())) + bytes.substr(4);
    };
    // Overwrites one word in place, so the file keeps its length and, unless the word at 0 is the
    // one changed, its length word still matches.
    auto patch = [](std::string bytes, size_t at, uint32_t value) {
        return bytes.replace(at, 4, Le32(value));
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"four bytes", Le32(4)},
        {"length word one less than the length",
         patch(good, 0, static_cast<uint32_t>(good.size() - 1))},
        {"header cut short", Le32(12) + Le32(0) + Le32(0)},
        {"file record cut in its hash", withSize(good.substr(0, good.size() - 2))},
        {"pak record cut before its file count", withSize(good.substr(0, 16 + 8 + 8 + 8))},
        {"category count past the end", patch(good, 8, 0x7FFFFFFF)},
        {"file count past the end", patch(good, 16 + 8 + 8 + 8, 1000)},
        {"total pak count the file cannot hold", patch(good, 12, 0x7FFFFFFF)},
        {"more pak records than the total",
         withSize(Le32(0) + Le32(0) + Le32(1) + Le32(1) + Le32(0) + Le32(2) + "a.pak" +
                  std::string(1, '\0') + Le32(0) + Le32(0) + Le32(0) + "b.pak" +
                  std::string(1, '\0') + Le32(0) + Le32(0) + Le32(0))},
        {"pak name without its zero",
         withSize(Le32(0) + Le32(0) + Le32(1) + Le32(1) + Le32(0) + Le32(1) + "a01.pak")},
        {"file name without its zero", withSize(good.substr(0, good.size() - 10) + "c.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case gives it its own log, which the count of exactly one
        // report relies on.
        TempDir dir(true);
        CPakIndexDataForInternal index;
        EXPECT_FALSE(LoadBytes(dir, c.bytes, index));
        // Holds even when the damage comes after a complete pak record, as with two paks against a
        // total of one: a refused index keeps nothing of what was read.
        EXPECT_EQ(index.GetPakCount(), 0u);
        EXPECT_EQ(CountOf(ReadTodaysLog(dir.str()),
                          "Error: The format of index file is bad: " + LoggedIndexPath(dir)),
                  1u);
    }
}
