// Name hash, path normaliser, path queries, debug log, shared text and locks.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ZkPackage.h"
#include "common/ByteCursor.h"
#include "common/CMyCs.h"
#include "common/CRefString.h"
#include "common/DebugLog.h"
#include "common/HashFilter.h"
#include "common/NameHash.h"
#include "common/paths.h"
#include "common/platform.h"
#include "support/TempDir.h"

// The expected values follow h = h * 131 + c, kept to 31 bits. "abc" goes 97, then 97 * 131 + 98 =
// 12805, then 12805 * 131 + 99 = 1677554. The bytes C4 E3 count as -60 and -29, so they give -60 *
// 131 - 29 = -7889, which is 2147475759 in 31 bits.
TEST(FileNameHash, KnownValues) {
    struct Case {
        const char* name;
        unsigned int hash;
    } cases[] = {
        {"", 0u},
        {"a", 97u},
        {"A", 65u},
        {"abc", 1677554u},
        {"\xC4\xE3", 2147475759u},  // high bytes count as negative values
        {"ui/a.ini", 151275796u},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameHash(c.name), c.hash) << c.name;
    // The hash folds neither case nor separators, so two spellings of one path only meet if both
    // are normalised before hashing.
    EXPECT_NE(FileNameHash("UI\\A.INI"), FileNameHash("ui/a.ini"));
    // The top bit stays clear even for long names and for bytes that count as negative.
    for (const char* s : {"x", "some/long/name.bin", "\xFF\xFF\xFF\xFF\xFF\xFF"})
        EXPECT_LT(FileNameHash(s), 0x80000000u);
}

// Only ASCII capitals and backslashes change; doubled slashes, ".." and a leading or trailing
// slash stay. The last expected text is written in two pieces because the hex escape \xD5 would
// otherwise take the following a as another digit.
TEST(NormalizePath, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Data\\UI\\Main.ANI", "data/ui/main.ani"},
        {"a//b", "a//b"},
        {"..\\x", "../x"},
        {"\\Lead\\", "/lead/"},
        {"\xC4\x5C\xD5\x41", "\xC4/\xD5" "a"},  // second bytes of double-byte characters too
    };
    for (const Case& c : cases) {
        char out[kMaxPath];
        ASSERT_TRUE(NormalizePath(out, c.in));
        EXPECT_STREQ(out, c.out);
    }
    // Input and output may be the same buffer.
    char same[] = "A\\B";
    ASSERT_TRUE(NormalizePath(same, same));
    EXPECT_STREQ(same, "a/b");
    // A null or empty input fails but still empties the output, so a caller that ignores the
    // result does not go on with an old path. The "junk" makes that visible.
    char out[8] = "junk";
    EXPECT_FALSE(NormalizePath(out, nullptr));
    EXPECT_STREQ(out, "");
    strcpy(out, "junk");
    EXPECT_FALSE(NormalizePath(out, ""));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(NormalizePath(nullptr, "x"));
}

// The longest valid name has 259 bytes, which with its terminating zero fills 260.
TEST(NameRule, LengthLimits) {
    EXPECT_FALSE(IsValidName(nullptr));
    EXPECT_FALSE(IsValidName(""));
    EXPECT_TRUE(IsValidName(std::string(259, 'a').c_str()));
    EXPECT_FALSE(IsValidName(std::string(260, 'a').c_str()));
}

// A component is one name without a slash; a path is one or more of them joined by single slashes.
// A path fails as soon as one part is empty, "." or "..", or holds a capital, a backslash or a
// zero byte.
TEST(NameRule, ListableNamesAreTheOnesALookupAnswersBy) {
    struct Case {
        std::string text;
        bool component, path;
    } cases[] = {
        {"a.txt", true, true},         {"a/b.txt", false, true},    {"", false, false},
        {".", false, false},           {"..", false, false},        {"...", true, true},
        {"a/./b", false, false},       {"a/../b", false, false},    {"a//b", false, false},
        {"a/", false, false},          {"/a", false, false},        {"Upper.txt", false, false},
        {"d/Upper", false, false},     {"back\\slash", false, false},
        {std::string("cut\0tail", 8), false, false},                {"\xC4\xE3.txt", true, true},
    };
    // The length is passed along because a zero byte inside the text has to be seen: "cut\0tail"
    // is checked as 8 bytes, not as the acceptable name "cut".
    for (const Case& c : cases) {
        EXPECT_EQ(IsListableComponent(c.text.data(), c.text.size()), c.component) << c.text;
        EXPECT_EQ(IsListablePath(c.text.data(), c.text.size()), c.path) << c.text;
    }
    // Both separators count here, unlike in the listable checks, and only a whole component of two
    // dots matches, so "..a" and "a/.../b" do not.
    for (const char* parent : {"..", "../x", "a/..", "a\\..\\b", "a/../b"}) EXPECT_TRUE(HasParentComponent(parent)) << parent;
    for (const char* other : {"", "a", "..a", "a..", "a/.../b", "./a"}) EXPECT_FALSE(HasParentComponent(other)) << other;
    EXPECT_FALSE(HasParentComponent(nullptr));
}

TEST(QueryPathInfo, FilesDirectoriesAndPatterns) {
    TempDir dir;
    WriteFileBytes(dir / "f.bin", std::string(1234, 'x'));
    // The outputs start with values the answer must replace, so one left unwritten would fail the
    // checks.
    bool isDir = true;
    unsigned long size = 99;
    ASSERT_TRUE(QueryPathInfo((dir / "f.bin").c_str(), &isDir, &size));
    EXPECT_FALSE(isDir);
    EXPECT_EQ(size, 1234u);
    ASSERT_TRUE(QueryPathInfo(dir.str().c_str(), &isDir, &size));
    EXPECT_TRUE(isDir);
    EXPECT_EQ(size, 0u);
    // A failed query leaves both outputs as they were; callers must look at the result before
    // using them.
    isDir = true;
    size = 77;
    EXPECT_FALSE(QueryPathInfo((dir / "missing").c_str(), &isDir, &size));
    EXPECT_TRUE(isDir);
    EXPECT_EQ(size, 77u);
    EXPECT_FALSE(QueryPathInfo("", nullptr, nullptr));
    // A pattern reports the size of the file it matches, and either output pointer may be null.
    EXPECT_TRUE(QueryPathInfo((dir / "f.*").c_str(), nullptr, &size));
    EXPECT_EQ(size, 1234u);
    EXPECT_TRUE(QueryPathInfo((dir / "?.bin").c_str(), nullptr, nullptr));
    EXPECT_FALSE(QueryPathInfo((dir / "g*").c_str(), nullptr, nullptr));
}

// The length counts what was flushed, and telling it leaves the position alone (other
// threads read the same file at offsets meanwhile).
TEST(FileLength, CountsFlushedBytesAndKeepsThePosition) {
    TempDir dir;
    FILE* f = zkplat::FileOpen((dir / "f.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zkplat::FileWrite("0123456789", 1, 10, f), 10u);
    ASSERT_EQ(zkplat::FileFlush(f), 0);
    EXPECT_EQ(zkplat::FileLength(f), 10);
    ASSERT_EQ(zkplat::FileSeek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(zkplat::FileLength(f), 10);
    EXPECT_EQ(zkplat::FileTell(f), 3);
    // The byte at offset 3 is '3', which shows that the real read position survived, not just the
    // one FileTell reports.
    char c = 0;
    EXPECT_EQ(zkplat::FileRead(&c, 1, 1, f), 1u);
    EXPECT_EQ(c, '3');
    EXPECT_EQ(zkplat::FileClose(f), 0);
    EXPECT_EQ(zkplat::FileLength(nullptr), -1);
}

TEST(JoinDiskPath, JoinsAndRefusesOverlongPaths) {
    char out[kMaxPath];
    ASSERT_TRUE(JoinDiskPath(out, "base", "ui/a.ini"));
    EXPECT_STREQ(out, "base/ui/a.ini");
    // The slash is added even after an empty base, so the result is a path from the root.
    ASSERT_TRUE(JoinDiskPath(out, "", "a"));
    EXPECT_STREQ(out, "/a");
    EXPECT_TRUE(JoinDiskPath(out, "d", std::string(257, 'n').c_str()));   // 259 characters
    EXPECT_FALSE(JoinDiskPath(out, "d", std::string(258, 'n').c_str()));  // 260
}

TEST(DebugLog, RecordFormatAndDayFile) {
    TempDir dir(true);
    WriteDebugLog("LoadPack: %s. Open failed!", "data\\p.pak");
    WriteDebugLog("second %d", 2);
    std::string log = ReadTodaysLog(dir.str());
    // The day is padded with a space and the seconds may reach 60 for a leap second. regex_match
    // must cover the whole log, so the two records have to stand in call order with nothing around
    // them.
    std::regex record(
        "LoadPack: data\\\\p\\.pak\\. Open failed! -- "
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"
        "second 2 -- [^\n]*\n");
    EXPECT_TRUE(std::regex_match(log, record)) << log;
}

TEST(DebugLog, LongMessageIsCutAt1023) {
    TempDir dir(true);
    std::string message(2000, 'm');
    WriteDebugLog("%s", message.c_str());
    std::string log = ReadTodaysLog(dir.str());
    ASSERT_GT(log.size(), 1023u);
    // 1023 characters of message plus the 4 of " -- " make 1027: the cut shortens the message
    // only, and the time stamp still follows.
    EXPECT_EQ(log.substr(0, 1027), std::string(1023, 'm') + " -- ");
}

TEST(DebugLog, NullFormatAndBlockedDirectoryWriteNothing) {
    TempDir dir(true);
    WriteDebugLog(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "debug"));
    // A plain file holding the name "debug" keeps the log directory from being made; the message
    // is dropped and the file stays untouched.
    WriteFileBytes(dir / "debug", "a plain file");
    WriteDebugLog("lost");
    EXPECT_EQ(ReadFileBytes(dir / "debug"), "a plain file");
}

TEST(CRefString, SharesCopiesAndCopiesOnWrite) {
    CRefString empty1, empty2;
    // EXPECT_EQ on c_str() compares addresses, which shows sharing; EXPECT_STREQ compares the
    // text.
    EXPECT_EQ(empty1.c_str(), empty2.c_str());  // one shared empty text
    EXPECT_TRUE(empty1.empty());

    CRefString a("hello");
    CRefString b(a);
    EXPECT_EQ(a.c_str(), b.c_str());  // shared characters
    b.Append(" world");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "hello world");
    EXPECT_EQ(b.length(), 11u);

    CRefString c;
    c = b;
    // Truncating also has to detach first, since c still shares its characters with b.
    c.Truncate(5);
    EXPECT_STREQ(c.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "hello world");
    EXPECT_TRUE(c == a);
    // Bytes compare as unsigned, so 0xC4 sorts after 'a', although the name hash counts the same
    // byte as negative.
    EXPECT_TRUE(CRefString("B") < CRefString("a"));  // byte order
    EXPECT_TRUE(CRefString("a") < CRefString("ab"));
    EXPECT_TRUE(CRefString("a") < CRefString("\xC4"));

    // The argument points into the text being changed, so Append must not free or overwrite the
    // old characters before it has copied them.
    c.Append(c.c_str());  // appending itself
    EXPECT_STREQ(c.c_str(), "hellohello");
    c = nullptr;
    EXPECT_EQ(c.c_str(), empty1.c_str());
}

TEST(CRefString, CopiesAcrossThreadsKeepTheText) {
    CRefString shared("shared text");
    std::vector<std::thread> threads;
    // Each thread makes and drops 10000 copies of one text, so its sharing is taken up and
    // released concurrently; a miscount could free the characters while others read them.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 10000; ++i) {
                CRefString copy(shared);
                ASSERT_STREQ(copy.c_str(), "shared text");
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_STREQ(shared.c_str(), "shared text");
}

TEST(CMyCs, IsRecursiveAndExcludesOtherThreads) {
    CMyCs cs(LockRank::kDataPack);
    int counter = 0;
#if defined(ZK_LOCK_CHECK)
    // The lock is recursive, but the run-time check refuses a re-entry (no code relies on it).
    EXPECT_DEATH(
        {
            CMyLock outer(cs);
            CMyLock inner(cs);
        },
        "re-entering CDataPack::m_lock");
    // EXPECT_DEATH runs its block in a child process, so this stands in for the increment of the
    // other branch and keeps the final count the same.
    ++counter;
#else
    {
        // The inner scope releases both locks before the threads start; held any longer, they
        // would block the threads and join would never return.
        CMyLock outer(cs);
        CMyLock inner(cs);  // the holder may enter again
        ++counter;
    }
#endif
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CMyLock lock(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // The counter is a plain int guarded only by the lock, so a lost update shows as a smaller
    // sum: 1 + 4 * 10000 = 40001.
    EXPECT_EQ(counter, 40001);
}

TEST(ByteCursor, ReadsLittleEndianAndNeverPastTheEnd) {
    const unsigned char words[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteCursor in(words, sizeof words);
    uint16_t half = 0;
    uint32_t word = 0;
    uint8_t byte = 0;
    ASSERT_TRUE(in.U16(half));
    EXPECT_EQ(half, 0x0201);
    // This word starts at offset 2, so it takes the bytes 03 04 05 06, lowest first, and reads
    // 0x06050403.
    ASSERT_TRUE(in.U32(word));
    EXPECT_EQ(word, 0x06050403u);
    // One byte left: a word is refused and the cursor stays where it was.
    EXPECT_FALSE(in.U32(word));
    EXPECT_EQ(in.At(), 6u);
    ASSERT_TRUE(in.U8(byte));
    EXPECT_EQ(byte, 0x07);
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(in.Take(1), nullptr);

    const unsigned char strings[] = {'a', 'b', 0, 'c'};
    ByteCursor text(strings, sizeof strings);
    const char* found = nullptr;
    ASSERT_TRUE(text.CString(found));
    EXPECT_STREQ(found, "ab");
    // The cursor passes the terminating zero too: two letters and the zero make 3.
    EXPECT_EQ(text.At(), 3u);
    // "c" has no zero after it.
    EXPECT_FALSE(text.CString(found));
    EXPECT_EQ(text.At(), 3u);
}

// Every added hash passes; of hashes never added, only a few do, and none are kept over a
// Reset; a filter with no words lets everything pass.
TEST(HashFilter, PassesEveryAddedHashAndFewOthers) {
    auto hash = [](const char* prefix, uint32_t i) {
        std::string name = prefix + std::to_string(i);
        return NameHash(name.data(), name.size());
    };
    HashFilter filter;
    EXPECT_TRUE(filter.MayHold(hash("a", 0)));
    const uint32_t n = 100000;
    // For 100000 names this asks for 100000 + 14285 = 114285.
    ASSERT_TRUE(filter.Reset(n + n / 7));  // the capacity a table of n names takes
    for (uint32_t i = 0; i < n; ++i) filter.Add(hash("a", i));
    uint32_t addedRefused = 0, othersPassed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        addedRefused += !filter.MayHold(hash("a", i));
        othersPassed += filter.MayHold(hash("b", i));
    }
    EXPECT_EQ(addedRefused, 0u);
    // At most 5% of foreign hashes may pass, here fewer than 5000. A pass therefore only means
    // "perhaps", while a refusal is certain.
    EXPECT_LT(othersPassed, n / 20);
    // The same capacity is asked for again, so a Reset that merely kept its words would be caught
    // by the old hashes still passing.
    ASSERT_TRUE(filter.Reset(n + n / 7));
    uint32_t keptOverReset = 0;
    for (uint32_t i = 0; i < n; ++i) keptOverReset += filter.MayHold(hash("a", i));
    EXPECT_EQ(keptOverReset, 0u);
    // Clear goes back to the state of a new filter, which refuses nothing, whereas Reset leaves
    // one that refuses until hashes are added.
    filter.Clear();
    EXPECT_TRUE(filter.MayHold(hash("b", 1)));
}
