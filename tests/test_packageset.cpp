// The package set: search order, priorities, loose files against packages, and which
// directories Check and Dump look in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/CZkFileMainMgr.h"
#include "common/BaseDirs.h"
#include "packageset/CZkFile.h"
#include "packageset/CZkFileManager.h"
#include "support/FileApiFixture.h"

namespace {

class PackageSet : public FileApiFixture {
protected:
    // The entries' names and priorities in search order.
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        // Asks the one set of the process, which the Zk functions change as well, and gives texts
        // like "data/a:5". Names appear in lower case and without extension.
        for (CZkFile* e : CZkFileMainMgr::Get().GetPackageSet()->Packages())
            out.push_back(std::string(e->Name().c_str()) + ":" + std::to_string(e->Priority()));
        return out;
    }
};

TEST_F(PackageSet, PrioritiesDecideTheSearchOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, unsigned long>> priorities;
        std::vector<const char*> opens;
        std::vector<std::string> order;
    } cases[] = {
        {"equal priorities keep the order of opening",
         {{"data/b.zpd", 5}, {"data/a.zpd", 5}},
         {"data/a.zpd", "data/b.zpd"},
         {"unpackdata:0", "data/a:5", "data/b:5"}},
        {"a recorded priority goes before packages without one",
         {{"data/b.zpd", 7}},
         {"data/a.zpd", "data/c.zpd", "data/b.zpd"},
         {"unpackdata:0", "data/b:7", "data/a:4294901760", "data/c:4294901760"}},
        {"priority 0 goes after UnPackData",
         {{"data/a.zpd", 0}},
         {"data/a.zpd"},
         {"unpackdata:0", "data/a:0"}},
        {"the name is recorded exactly as passed",
         {{"Data/A.ZPD", 1}},
         {"data/a.zpd"},
         {"unpackdata:0", "data/a:4294901760"}},
    };
    for (const Case& c : cases) {
        // Without this, packages and priorities of one case would still count in the next.
        ZkPackagesShutdown();  // a fresh set and a fresh priority table
        // Priorities are recorded before the opens because an entry takes its priority when it is
        // opened. Smaller numbers come first: data/b with 7 goes before data/a, which has none
        // recorded and gets 4294901760.
        for (const auto& p : c.priorities)
            EXPECT_EQ(ZkPackagesSetPriority(p.first, p.second), ZKPRESULT_OK) << c.what;
        for (const char* name : c.opens) EXPECT_EQ(ZkPackagesOpen(name), ZKPRESULT_OK) << c.what;
        EXPECT_EQ(Order(), c.order) << c.what;
    }
}

TEST_F(PackageSet, EarlierPackageAnswersAMemberBothHold) {
    Package(1, "data/a", {{"x.txt", "from a"}});
    Package(2, "data/b", {{"x.txt", "from b"}});
    ZkPackagesSetPriority("data/b.zpd", 3);
    // data/b has the smaller number and answers first although it is opened second.
    ZkPackagesSetPriority("data/a.zpd", 4);
    ZkPackagesOpen("data/a.zpd");
    ZkPackagesOpen("data/b.zpd");
    EXPECT_EQ(OpenAndRead("x.txt"), "from b");
    ZkPackagesClose("data/b.zpd");  // the name it was opened with finds it
    // With data/b gone the next holder answers, and the upper case spelling finds the same member.
    EXPECT_EQ(OpenAndRead("X.TXT"), "from a");
}

TEST_F(PackageSet, OpeningTwiceListsOnceAndBadNamesAreRefused) {
    EXPECT_EQ(ZkPackagesOpen("data/missing.zpd"), ZKPRESULT_OK);  // files need not exist
    // Case, slash direction and extension make no difference to which package is meant: the three
    // spellings give one entry, and a repeated open still reports success.
    EXPECT_EQ(ZkPackagesOpen("DATA\\MISSING.zpd"), ZKPRESULT_OK);
    EXPECT_EQ(ZkPackagesOpen("data/missing"), ZKPRESULT_OK);
    EXPECT_EQ(Order(), (std::vector<std::string>{"unpackdata:0", "data/missing:4294901760"}));
    EXPECT_EQ(ZkPackagesOpen(nullptr), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(ZkPackagesOpen(""), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(ZkPackagesOpen(std::string(260, 'a').c_str()), ZKPRESULT_INVALIDARG);
    // 259 characters is the longest name accepted; one more is refused above.
    EXPECT_EQ(ZkPackagesOpen(std::string(259, 'a').c_str()), ZKPRESULT_OK);
    ZkPackagesClose(std::string(300, 'a').c_str());  // found nowhere: nothing changes
    // UnPackData, data/missing and the name of 259 characters.
    EXPECT_EQ(Order().size(), 3u);
}

TEST_F(PackageSet, WhereAFileIsFound) {
    // Which copy answers, by where copies of one name lie.
    struct Case {
        // Copies under dir2, under dir1 and in a package. An open tries them in that order, while
        // the disk check and the dump leave out dir1: in the third case the open reads "dir1", yet
        // the check fails and the dump finds nothing.
        bool loose2, loose1, packed;
        const char* open;     // what ZkFOpen reads
        bool checkDisk;       // ZkFCheck with FILETYPE_DISK
        bool checkAny;
        const char* dump;     // what ZkFDump gives, or null for not found
    } cases[] = {
        {true, true, true, "dir2", true, true, "dir2"},
        {false, true, true, "dir1", false, true, "package"},
        {false, true, false, "dir1", false, false, nullptr},
        {false, false, true, "package", false, true, "package"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for each case, so that copies left by earlier cases cannot answer.
        std::string name = "case" + std::to_string(n++) + "/f.txt";
        if (c.loose2) Loose(2, name, "dir2");
        if (c.loose1) Loose(1, name, "dir1");
        if (c.packed) {
            std::string package = "pack" + std::to_string(n);
            Package(1, package, {{name, "package"}});
            ZkPackagesOpen(package.c_str());
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenAndRead(name.c_str()), c.open);
        EXPECT_EQ(ZkFCheck(name.c_str(), FILETYPE_DISK), c.checkDisk);
        EXPECT_EQ(ZkFCheck(name.c_str(), FILETYPE_ANY), c.checkAny);
        // A loose copy does not hide the member from this check; it depends on the package alone.
        EXPECT_EQ(ZkFCheck(name.c_str(), FILETYPE_PACKED), c.packed);
        ExpectDump(name.c_str(), c.dump);
    }
}

TEST_F(PackageSet, DirectoriesCountForCheckButAreNotFiles) {
    std::filesystem::create_directories(dir2 + "/sub");
    EXPECT_TRUE(ZkFCheck("sub", FILETYPE_DISK));
    void* block = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(ZkFDump("sub", block, size), ZKPRESULT_NOTFOUND);
    // Not opened on any package, so the calls on it below can be answered from the disk alone.
    CZkFile entry;
    void* handle = nullptr;
    EXPECT_EQ(entry.OpenFile("sub", handle, FILETYPE_DISK), ZKPRESULT_OPENFAILED);
    // An unknown type gives different codes: the open reports not found, the dump an invalid
    // argument.
    EXPECT_EQ(entry.OpenFile("sub", handle, static_cast<FILETYPE>(7)), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(entry.Dump("sub", block, size, static_cast<FILETYPE>(7)), ZKPRESULT_INVALIDARG);
}

TEST_F(PackageSet, LooseFilesComeOnlyThroughTheFirstEntry) {
    Loose(2, "ui/a.ini", "loose");
    Package(1, "data/a", {{"m.txt", "member"}});
    ZkPackagesOpen("data/a");
    // Removes the entry that had looked for loose files so far; whichever entry comes first takes
    // over that task.
    ZkPackagesClose("UnPackData");
    EXPECT_EQ(OpenAndRead("ui/a.ini"), "loose");  // data/a is the first entry now
    EXPECT_EQ(OpenAndRead("m.txt"), "member");
    ZkPackagesClose("data/a");
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("ui/a.ini", handle), ZKPRESULT_NOTFOUND);  // an empty set
    EXPECT_EQ(handle, nullptr);
    ZkPackagesClose(nullptr);  // closes all and reopens UnPackData
    EXPECT_EQ(OpenAndRead("ui/a.ini"), "loose");
    // Closing all leaves UnPackData as the single entry, so the member of data/a can no longer be
    // found.
    EXPECT_EQ(ZkFOpen("m.txt", handle), ZKPRESULT_NOTFOUND);
}

TEST_F(PackageSet, UnPackDataHoldsItsPackageOnlyOnceReopenedWithTheDirectories) {
    Package(2, "unpackdata", {{"u.txt", "in unpackdata"}});
    ZkPackagesShutdown();
    // Has to come between the shutdown and the Init, so that UnPackData is opened while no
    // directories are set.
    SetBaseDirs(nullptr, nullptr);  // as in a fresh process: the first call comes before Init
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("u.txt", handle), ZKPRESULT_NOTFOUND);
    // Init set the directories but did not reopen the entry. Closing all opens UnPackData anew,
    // this time with dir2 known, and its package is found.
    ZkPackagesClose(nullptr);
    EXPECT_EQ(OpenAndRead("u.txt"), "in unpackdata");
}

TEST_F(PackageSet, OverlongJoinedPathsNameNothingOnDisk) {
    std::string name(250, 'n');  // a valid name; with the directory the path passes 259
    EXPECT_FALSE(ZkFCheck(name.c_str(), FILETYPE_DISK));
    void* handle = nullptr;
    // Reported as a plain miss, the same as for a file that does not exist.
    EXPECT_EQ(ZkFOpen(name.c_str(), handle), ZKPRESULT_NOTFOUND);
}

}  // namespace
