// The member index: lookups, name order and directory listing after adds and removals at
// scale, and the order the package writes and compacts in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "package/MemberIndex.h"
#include "support/PackageFixture.h"

namespace {

std::string NameAt(const MemberIndex& index, MemberIndex::Ref ref) {
    const PackageEntry& entry = index.At(ref);
    return std::string(MemberIndex::NameOf(entry), MemberIndex::NameLength(entry));
}

std::vector<std::string> Walk(const MemberIndex& index, MemberIndex::Position at) {
    std::vector<std::string> names;
    for (; index.RefAt(at); index.Advance(at)) names.push_back(NameAt(index, index.RefAt(at)));
    return names;
}

// Names that share long prefixes and differ in length and in bytes above 0x7F.
std::string RandomName(std::mt19937& random) {
    static const char* const parts[] = {"data/", "data/map/", "ui/", "ui/skins/", "sound/\xE9t\xE9/", ""};
    std::string name = parts[random() % 6];
    int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) name += "ab/z\xC3"[random() % 5];
    return name;
}

}  // namespace

// Every operation is mirrored in a std::map, the order the writer has always used.
TEST(MemberIndex, LookupsAndOrderMatchAnOrderedMapOverManyAddsAndRemovals) {
    MemberIndex index;
    std::map<std::string, uint32_t> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 60000; ++step) {
        std::string name = RandomName(random);
        bool remove = step > 30000 ? random() % 3 != 0 : random() % 4 == 0;
        if (remove) {
            ASSERT_EQ(index.Remove(name.data(), name.size()), expected.erase(name) == 1) << name;
            continue;
        }
        if (expected.count(name)) continue;
        MemberIndex::Ref ref = index.Create(name.data(), name.size());
        ASSERT_NE(ref, 0u);
        index.At(ref).unpackedSize = static_cast<uint32_t>(step);
        ASSERT_TRUE(index.Attach(ref));
        expected[name] = static_cast<uint32_t>(step);
        if (step % 5000 == 0) {
            ASSERT_EQ(index.Count(), expected.size());
        }
    }
    ASSERT_EQ(index.Count(), expected.size());
    std::vector<std::string> names;
    for (const auto& item : expected) {
        names.push_back(item.first);
        MemberIndex::Ref ref = index.Find(item.first.data(), item.first.size());
        ASSERT_NE(ref, 0u) << item.first;
        EXPECT_EQ(index.At(ref).unpackedSize, item.second) << item.first;
    }
    EXPECT_EQ(Walk(index, index.First()), names);
    for (int i = 0; i < 300; ++i) {
        std::string probe = RandomName(random);
        EXPECT_EQ(index.Find(probe.data(), probe.size()) != 0, expected.count(probe) == 1) << probe;
        auto lower = expected.lower_bound(probe);
        MemberIndex::Ref at = index.RefAt(index.LowerBound(probe.data(), probe.size()));
        EXPECT_EQ(at ? NameAt(index, at) : "(end)", lower == expected.end() ? "(end)" : lower->first) << probe;
        auto upper = expected.upper_bound(probe);
        at = index.RefAt(index.UpperBound(probe.data(), probe.size()));
        EXPECT_EQ(at ? NameAt(index, at) : "(end)", upper == expected.end() ? "(end)" : upper->first) << probe;
    }
    // Removing everything leaves nothing to walk or find, and the index takes members again.
    for (const std::string& name : names) ASSERT_TRUE(index.Remove(name.data(), name.size())) << name;
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.RefAt(index.First()), 0u);
    EXPECT_EQ(index.Find(names[0].data(), names[0].size()), 0u);
    MemberIndex::Ref ref = index.Create("again", 5);
    ASSERT_TRUE(index.Attach(ref));
    EXPECT_EQ(Walk(index, index.First()), std::vector<std::string>{"again"});
}

// Names appended in ascending order (as an index is read) and then inserted between them.
TEST(MemberIndex, AscendingLoadThenInsertsBetweenKeepOrder) {
    MemberIndex index;
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%06d", i * 2);
        names.push_back(name);
        ASSERT_TRUE(index.Attach(index.Create(name, strlen(name))));
    }
    for (int i = 4999; i >= 0; i -= 3) {
        char name[32];
        snprintf(name, sizeof name, "f%06d", i * 2 + 1);
        names.push_back(name);
        ASSERT_TRUE(index.Attach(index.Create(name, strlen(name))));
    }
    // A second entry of a name takes the first one's place (as a later entry of an index does).
    MemberIndex::Ref again = index.Create("f000500", 7);
    index.At(again).unpackedSize = 77;
    ASSERT_TRUE(index.Attach(again));
    EXPECT_EQ(index.Find("f000500", 7), again);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(index.Count(), names.size());
    EXPECT_EQ(Walk(index, index.First()), names);
    EXPECT_EQ(Walk(index, index.LowerBound("f009990", 7)).front(), "f009990");
}

using PackageIndex = PackageFixture;

// Members added in random order, some removed and some replaced: the saved index and the
// compacted data file hold them in ascending name order, and a reopened package finds each.
TEST_F(PackageIndex, IndexAndCompactionKeepAscendingNameOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("d" + std::to_string(i % 7) + "/M" + std::to_string(i * 37 % 300));
    std::mt19937 random(3);
    std::shuffle(names.begin(), names.end(), random);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    for (const std::string& name : names) AddMember(name, name);
    std::map<std::string, std::string> expected;
    for (const std::string& name : names) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        expected[lower] = name;
    }
    for (int i = 0; i < 300; i += 4) {
        std::string lower = names[i];
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        ASSERT_EQ(pkg.RemoveFile(names[i].c_str()), ZKPRESULT_OK);
        expected.erase(lower);
    }
    AddMember(names[1], "replaced");
    std::string replaced = names[1];
    std::transform(replaced.begin(), replaced.end(), replaced.begin(), ::tolower);
    expected[replaced] = "replaced";
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);

    std::string index = IndexBytes();
    std::vector<std::string> written;
    size_t at = 48;
    for (uint32_t i = 0; i < U32At(index, 36); ++i) {
        size_t length = static_cast<unsigned char>(index[at]);
        written.push_back(index.substr(at + 1, length));
        at += 1 + length + 10 + 12 * U16At(index, at + 1 + length);
    }
    std::vector<std::string> sorted;
    for (const auto& item : expected) sorted.push_back(item.first);
    EXPECT_EQ(written, sorted);

    std::vector<std::string> copied;
    char current[260];
    int result;
    while ((result = pkg.CompactStep(nullptr, current)) == ZKPRESULT_OK) copied.push_back(current);
    ASSERT_EQ(result, ZKPRESULT_FINISHED);
    EXPECT_EQ(copied, sorted);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.OpenPackage("pack", 0), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), static_cast<int>(expected.size()));
    for (const auto& item : expected) EXPECT_EQ(Load(item.first.c_str()), item.second) << item.first;
}

// An index that lists a name twice: the later entry is the member (the writer never does
// this, but the reader has always kept the later one).
TEST_F(PackageIndex, LaterEntryOfANameInAnIndexIsTheMember) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("a.bin", "first");
    AddMember("b.bin", "second");
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    std::string index = IndexBytes();
    // After both entries (28 bytes each), a.bin again as an empty member.
    std::string again = index.substr(48, 1 + 5) + std::string(10, '\0');
    index.insert(48 + 2 * 28, again);
    PutU32At(index, 36, 3);
    PutU32At(index, 40, U32At(index, 40) + static_cast<uint32_t>(again.size()));
    WriteFileBytes(dir / "pack.zpi", index);
    ASSERT_EQ(pkg.OpenPackage("pack", 1), ZKPRESULT_OK);
    EXPECT_EQ(pkg.GetFileCount(), 2);
    EXPECT_EQ(Load("a.bin"), "");
    EXPECT_EQ(Load("b.bin"), "second");
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    EXPECT_EQ(U32At(IndexBytes(), 36), 2u);
}

TEST_F(PackageIndex, ListChildrenGivesEachDirectChildOnce) {
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    // A member named like a directory: its source goes before the directory is made.
    AddMember("data/map", "a member and a directory");
    std::filesystem::remove(dir / "data/map");
    for (const char* name : {"top.txt", "data/a.bin", "data/map/x.bmp", "data/map/deep/y.bmp", "data/map0.txt",
                             "data/map/z.bmp", "data/b/c", "data.txt", "ui/skin/s.png"})
        AddMember(name, name);
    using Children = std::vector<std::tuple<std::string, bool, uint32_t>>;
    struct Case {
        const char* directory;
        Children children;
    } cases[] = {
        // In the order of the members' names: a directory sorts as its name and a '/'.
        {"", {{"data.txt", false, 8}, {"data", true, 0}, {"top.txt", false, 7}, {"ui", true, 0}}},
        {"data", {{"a.bin", false, 10}, {"b", true, 0}, {"map", false, 24}, {"map", true, 0}, {"map0.txt", false, 13}}},
        {"DATA\\Map\\", {{"deep", true, 0}, {"x.bmp", false, 14}, {"z.bmp", false, 14}}},
        {"data/map/deep", {{"y.bmp", false, 19}}},
        {"data/ma", {}},
        {"nothing", {}},
        {"top.txt", {}},
    };
    for (const Case& c : cases) {
        std::vector<PackageChild> children;
        ASSERT_EQ(pkg.ListChildren(c.directory, children), ZKPRESULT_OK) << c.directory;
        Children got;
        for (const PackageChild& child : children) got.emplace_back(child.name, child.isDirectory, child.size);
        EXPECT_EQ(got, c.children) << c.directory;
    }
    std::vector<PackageChild> children;
    EXPECT_EQ(pkg.ListChildren(nullptr, children), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(pkg.ListChildren(std::string(260, 'a').c_str(), children), ZKPRESULT_INVALIDARG);
    ASSERT_EQ(pkg.ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(pkg.ListChildren("", children), ZKPRESULT_NOTOPEN);
}
