// Which package answers a name as packages open and close and priorities are recorded: the
// set's table against the walk over every entry, and disk lookups asked afresh per call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/CZkFileMainMgr.h"
#include "package/CZkPackage.h"
#include "packageset/CZkFile.h"
#include "packageset/CZkFileManager.h"
#include "support/AddressSpace.h"
#include "support/FileApiFixture.h"
#include "support/PackageFixture.h"

namespace fs = std::filesystem;

namespace {

class PackageSetHolders : public FileApiFixture {
protected:
    // Packages p0 to p3 and "unpackdata" with overlapping names; each member's bytes say
    // which package they come from.
    void SetUp() override {
        const char* const names[] = {"x.txt", "y.txt", "z.txt", "w.txt", "u.txt"};
        for (int p = 0; p < 4; ++p) {
            Members members;
            for (int n = 0; n < 5; ++n)
                if ((n + p) % 3 != 0) members.push_back({std::string("d/") + names[n], "p" + std::to_string(p)});
            Package(2, "p" + std::to_string(p), members);
        }
        Package(2, "unpackdata", {{"d/u.txt", "unpackdata"}, {"d/v.txt", "unpackdata"}});
        for (const char* n : names) universe.push_back(std::string("d/") + n);
        universe.push_back("d/v.txt");
        universe.push_back("d/missing.txt");
    }

    // What the walk over every entry in search order answers: the first package holding it.
    std::string Walked(const std::string& name) {
        for (CZkFile* entry : CZkFileMainMgr::Get().GetPackageSet()->Packages()) {
            unsigned long size = 0;
            if (!entry->Package()->CheckFile(name.c_str(), &size)) continue;
            std::string bytes(size, '\0');
            if (entry->Package()->LoadFile(name.c_str(), &bytes[0], &size) != ZKPRESULT_OK) return "error";
            return bytes;
        }
        return "none";
    }

    std::string Dumped(const std::string& name) {
        void* buffer = nullptr;
        unsigned long size = 0;
        if (ZkFDump(name.c_str(), buffer, size) != ZKPRESULT_OK) return "none";
        std::string bytes(static_cast<char*>(buffer), size);
        ZkFUndump(buffer);
        return bytes;
    }

    std::string Opened(const std::string& name) {
        void* handle = nullptr;
        if (ZkFOpen(name.c_str(), handle) != ZKPRESULT_OK) return "none";
        std::string bytes = ReadRest(handle);
        ZkFClose(handle);
        return bytes;
    }

    void ExpectEveryAnswerAsTheWalk(const std::string& step) {
        for (const std::string& name : universe) {
            std::string expected = Walked(name);
            EXPECT_EQ(Dumped(name), expected) << step << ": " << name;
            EXPECT_EQ(Opened(name), expected) << step << ": " << name;
            EXPECT_EQ(ZkFCheck(name.c_str(), FILETYPE_PACKED), expected != "none") << step << ": " << name;
            EXPECT_EQ(ZkFCheck(name.c_str(), FILETYPE_ANY), expected != "none") << step << ": " << name;
            EXPECT_FALSE(ZkFCheck(name.c_str(), FILETYPE_DISK)) << step << ": " << name;
        }
    }

#if ZK_ADDRESS_SPACE_CAPS
    // A package of count empty members prefix0000000, prefix0000001, ... (prefix of two
    // characters, sorting before d/) and the given ones.
    void PackageWithEmpties(const std::string& name, const char* prefix, uint32_t count, const Members& members) {
        Package(2, name, members);
        const std::string path = Base(2) + "/" + name + ".zpi";
        std::string index = ReadFileBytes(path), empties;
        for (uint32_t i = 0; i < count; ++i) {
            char member[16];
            snprintf(member, sizeof member, "%s%07u", prefix, i);
            empties += static_cast<char>(9) + std::string(member) + std::string(10, '\0');
        }
        index.insert(48, empties);  // before the members, so the names stay ascending
        PutU32At(index, 36, U32At(index, 36) + count);
        PutU32At(index, 40, U32At(index, 40) + count * 20);
        WriteFileBytes(path, index);
    }

    // How many of prefix0000000 ... prefix(count - 1) ZkFCheck does not find.
    static uint32_t NotFound(const char* prefix, uint32_t count) {
        uint32_t missing = 0;
        for (uint32_t i = 0; i < count; ++i) {
            char member[16];
            snprintf(member, sizeof member, "%s%07u", prefix, i);
            missing += !ZkFCheck(member, FILETYPE_PACKED);
        }
        return missing;
    }

    // The child's part of the test below; its exit code is 0 when every expectation held.
    int WithoutMemoryForTheTable() {
        // The set's table holds 1,000,000 names of big (about 14 MB); more's 200,000 names
        // do not fit into its slack, and the room left once the cap is set holds more's own
        // index (about 15 MB with its block buffers) but not a larger table beside the old.
        PackageWithEmpties("big", "b/", 1000000, {{"d/x.txt", "big"}});
        PackageWithEmpties("more", "c/", 200000, {{"d/x.txt", "more"}, {"d/y.txt", "more"}});
        for (const char* name : {"b/0000000", "b/0999999", "c/0000000", "c/0199999"}) universe.push_back(name);

        const PackageSetIndex& holders = CZkFileMainMgr::Get().GetPackageSet()->Holders();
        ZkPackagesOpen("big");
        if (holders.Walking()) return 10;
        LimitAddressSpace(24u << 20);
        ZkPackagesOpen("more");
        if (CZkFileMainMgr::Get().GetPackageSet()->Packages().back()->Package()->GetFileCount() != 200002) return 11;
        if (!holders.Walking()) return 12;
        EXPECT_EQ(NotFound("c/", 200000), 0u);
        EXPECT_EQ(Dumped("d/x.txt"), "big");  // more has it too, but big comes first
        EXPECT_EQ(Dumped("d/y.txt"), "more");
        ExpectEveryAnswerAsTheWalk("more opened without memory for the table");
        LiftAddressSpaceLimit();
        ZkPackagesOpen("p1");
        if (holders.Walking()) return 13;
        EXPECT_EQ(NotFound("c/", 200000), 0u);
        EXPECT_EQ(NotFound("b/", 1000000), 0u);
        ExpectEveryAnswerAsTheWalk("p1 opened with memory again");
        return ::testing::Test::HasFailure() ? 1 : 0;
    }
#endif

    std::vector<std::string> universe;
};

TEST_F(PackageSetHolders, AnswersFollowOpensClosesAndPriorities) {
    struct Step {
        const char* what;
        void (*run)();
        std::vector<const char*> answers;  // d/x, y, z, w, u, v, missing
    } steps[] = {
        {"p0 opened", [] { ZkPackagesOpen("p0"); }, {"none", "p0", "p0", "none", "p0", "none", "none"}},
        {"p1 after p0", [] { ZkPackagesOpen("p1"); }, {"p1", "p0", "p0", "p1", "p0", "none", "none"}},
        {"p2 with priority 1 goes first",
         [] {
             ZkPackagesSetPriority("p2.zpd", 1);
             ZkPackagesOpen("p2.zpd");
         },
         {"p2", "p0", "p2", "p2", "p0", "none", "none"}},
        {"a priority recorded later moves nothing", [] { ZkPackagesSetPriority("p0.zpd", 0); },
         {"p2", "p0", "p2", "p2", "p0", "none", "none"}},
        {"p2 closed: its names go to the next holder", [] { ZkPackagesClose("p2.zpd"); },
         {"p1", "p0", "p0", "p1", "p0", "none", "none"}},
        {"p0 closed", [] { ZkPackagesClose("p0"); }, {"p1", "p1", "none", "p1", "p1", "none", "none"}},
        {"p3 and p0 again (p0 now priority 0)",
         [] {
             ZkPackagesOpen("p3");
             ZkPackagesOpen("p0.zpd");
         },
         {"p1", "p0", "p0", "p1", "p0", "none", "none"}},
        {"everything closed: UnPackData reopened with its package",
         [] {
             ZkPackagesClose(nullptr);
             ZkPackagesOpen("p3");
         },
         {"none", "p3", "p3", "none", "unpackdata", "unpackdata", "none"}},
        {"UnPackData closed by name", [] { ZkPackagesClose("UnPackData"); },
         {"none", "p3", "p3", "none", "p3", "none", "none"}},
    };
    const char* const order[] = {"d/x.txt", "d/y.txt", "d/z.txt", "d/w.txt", "d/u.txt", "d/v.txt", "d/missing.txt"};
    for (const Step& s : steps) {
        s.run();
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Dumped(order[i]), s.answers[i]) << s.what << ": " << order[i];
        ExpectEveryAnswerAsTheWalk(s.what);
    }
}

// A loose file is seen by the next call once it appears, and gone once it goes; a loose
// directory that the first entry cannot open passes the open on to the later packages,
// never to the first entry's own package.
TEST_F(PackageSetHolders, DiskIsAskedAfreshAndAnUnopenableLooseFileSkipsTheFirstPackage) {
    ZkPackagesClose(nullptr);  // UnPackData with its package
    ZkPackagesOpen("p1");
    ZkPackagesOpen("p0");
    EXPECT_FALSE(ZkFCheck("d/missing.txt", FILETYPE_ANY));
    Loose(2, "d/missing.txt", "loose");
    EXPECT_TRUE(ZkFCheck("d/missing.txt", FILETYPE_ANY));
    EXPECT_TRUE(ZkFCheck("d/missing.txt", FILETYPE_DISK));
    EXPECT_FALSE(ZkFCheck("d/missing.txt", FILETYPE_PACKED));
    EXPECT_EQ(Opened("d/missing.txt"), "loose");
    fs::remove(Base(2) + "/d/missing.txt");
    EXPECT_FALSE(ZkFCheck("d/missing.txt", FILETYPE_ANY));
    EXPECT_EQ(Opened("d/missing.txt"), "none");

    EXPECT_EQ(Opened("d/u.txt"), "unpackdata");
    fs::create_directories(Base(2) + "/d/u.txt");
    EXPECT_EQ(Opened("d/u.txt"), "p1");   // UnPackData's own package is not asked
    EXPECT_EQ(Dumped("d/u.txt"), "unpackdata");  // a directory is no loose file for a dump
    EXPECT_EQ(Opened("d/v.txt"), "unpackdata");
    EXPECT_FALSE(ZkFCheck("d/u.txt", static_cast<FILETYPE>(7)));
}

#if ZK_ADDRESS_SPACE_CAPS
// Decision: without memory for the set's table, lookups ask every package in search order
// (the same answers, slower), and the table is built again at the next open or close that
// finds memory for it.
TEST_F(PackageSetHolders, WithoutMemoryForTheTableEveryPackageIsAskedInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(WithoutMemoryForTheTable()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
