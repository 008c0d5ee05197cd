// Which package answers a name as packages open and close and priorities are recorded: the
// set's table against the walk over every entry, and disk lookups asked afresh per call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/CZkFileMainMgr.h"
#include "package/CZkPackage.h"
#include "packageset/CZkFile.h"
#include "packageset/CZkFileManager.h"
#include "support/FileApiFixture.h"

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

}  // namespace
