// Names answered without regard to case on every build: loose files under both base
// directories, packages, paks, files the library creates, and changes on disk after a miss.
// On Windows the file system ignores case itself; elsewhere the platform layer resolves
// each component (the exact spelling first, then the byte-wise smallest of case twins).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/platform.h"
#include "common/platform_faults.h"
#include "support/FileApiFixture.h"
#include "support/PakGame.h"

namespace fs = std::filesystem;

namespace {

const std::string kPakFile = MakeBytes(300, 5);

// Moves what the fixtures wrote under their usual names to mixed-case ones.
void MoveTo(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(from, to);
}

std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The names of dir folded to lower case: which files are there, whatever case each has.
std::set<std::string> FoldedNamesIn(const std::string& dir) {
    std::set<std::string> names;
    for (std::string n : NamesIn(dir)) {
        for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        names.insert(n);
    }
    return names;
}

class CaseLookups : public FileApiFixture {
protected:
    CaseLookups() {
        Loose(2, "Data/Map/World.bin", "world in base2");
        Loose(1, "Only1/ReadMe.TXT", "readme in base1");
        // A package whose index and data file are each spelled in another case.
        Package(2, "stage/game", {{"m/inside.txt", "inside the package"}});
        MoveTo(Base(2) + "/stage/game.zpi", Base(2) + "/Packs/Game.ZPI");
        MoveTo(Base(2) + "/stage/game.zpd", Base(2) + "/Packs/GAME.zpd");
        // A game directory whose index, pak directory, pak and download list are in mixed case.
        std::string stage = root / "stage-game";
        EXPECT_TRUE(WritePakGame(stage, {{"a01.pak", {{"p/in_pak.txt", kPakFile}}},
                                         {"a02.pak", {{"q/late.txt", "late pak"}}}}));
        MoveTo(stage + "/PXCategroy/pak_index.dat", root / "Game/PXCATEGROY/Pak_Index.DAT");
        MoveTo(stage + "/pak/a01.pak", root / "Game/Pak/A01.PAK");
        WriteFileBytes(root / "Game/Pak/LocalDownloadList.DAT", "a01.pak[1]\n");
    }
    void Start() {
        ASSERT_EQ(ZkPackagesOpen("packs\\game"), ZKPRESULT_OK);
        ASSERT_TRUE(SetupPakManager((root / "game").c_str()));
    }

    struct Lookup {
        const char* name;
        const char* opened;  // what ZkFOpen reads; null: not found
        const char* dumped;  // what ZkFDump loads (the disk only under base 2); null: not found
        bool onDisk;         // ZkFCheck with FILETYPE_DISK
    };
    void ExpectTable(const std::vector<Lookup>& table) {
        for (const Lookup& l : table) {
            SCOPED_TRACE(l.name);
            void* handle = nullptr;
            ZKPRESULT opened = ZkFOpen(l.name, handle);
            if (l.opened) {
                ASSERT_EQ(opened, ZKPRESULT_OK);
                EXPECT_EQ(ReadRest(handle), l.opened);
                ZkFClose(handle);
            } else {
                EXPECT_EQ(opened, ZKPRESULT_NOTFOUND);
            }
            ExpectDump(l.name, l.dumped);
            EXPECT_EQ(ZkFCheck(l.name, FILETYPE_ANY), l.dumped != nullptr);
            EXPECT_EQ(ZkFCheck(l.name, FILETYPE_DISK), l.onDisk);
        }
    }
};

TEST_F(CaseLookups, EveryStoreAnswersNamesInAnyCase) {
    Start();
    const char* pak = kPakFile.c_str();
    ExpectTable({
        {"data/map/world.bin", "world in base2", "world in base2", true},
        {"DATA\\MAP\\WORLD.BIN", "world in base2", "world in base2", true},
        {"Data/Map/World.bin", "world in base2", "world in base2", true},
        {"only1\\readme.txt", "readme in base1", nullptr, false},
        {"M/Inside.TXT", "inside the package", "inside the package", false},
        {"p/in_pak.txt", pak, pak, false},  // member names in data packs keep their case
        {"data/map/none.bin", nullptr, nullptr, false},
        {"nowhere/world.bin", nullptr, nullptr, false},
        {"data/map/world.bin/x", nullptr, nullptr, false},
    });
}

#ifndef _WIN32
// Twins cannot exist on Windows; here one name still answers one file, always the same.
TEST_F(CaseLookups, CaseTwinsAnswerTheExactSpellingThenTheSmallestName) {
    Loose(2, "ui/a.txt", "ui/a.txt");
    Loose(2, "UI/A.TXT", "UI/A.TXT");
    Loose(2, "UI/b.txt", "UI/b.txt");
    Loose(2, "ui/B.TXT", "ui/B.TXT");
    Loose(2, "x/Twin.txt", "x/Twin.txt");
    Loose(2, "x/TWIN.txt", "x/TWIN.txt");
    Loose(2, "x/twin.TXT", "x/twin.TXT");
    Loose(2, "f", "a file f");
    Loose(2, "F/inner.txt", "F/inner.txt");
    for (int round = 0; round < 2; ++round) {  // the second answers from what the first cached
        SCOPED_TRACE(round);
        ExpectTable({
            {"UI/A.TXT", "ui/a.txt", "ui/a.txt", true},    // asked as "ui/a.txt": exact
            {"ui/b.txt", "ui/B.TXT", "ui/B.TXT", true},    // "ui" exact, then B.TXT its only match
            {"x/twin.txt", "x/TWIN.txt", "x/TWIN.txt", true},  // no exact one: the smallest
            {"f/inner.txt", "F/inner.txt", "F/inner.txt", true},  // only a directory leads on
        });
    }
    // Paths the library is given as they are (here a base directory) keep their spelling.
    std::string ui = Base(2) + "/UI";
    ZkPackagesShutdown();
    ZkPackagesInit(Base(1).c_str(), ui.c_str());
    ExpectTable({{"a.txt", "UI/A.TXT", "UI/A.TXT", true}, {"B.txt", "UI/b.txt", "UI/b.txt", true}});
    ZkPackagesInit(dir1.c_str(), dir2.c_str());  // the library keeps the texts by pointer
}
#endif

// The cache of listings must never answer what the disk contradicts; with the watches
// refused the resolver reads the disk at every lookup, and must answer the same.
class CaseChanges : public CaseLookups, public ::testing::WithParamInterface<bool> {
protected:
    CaseChanges() { zkplat::faults::RefuseWatches(GetParam()); }
    ~CaseChanges() override { zkplat::faults::RefuseWatches(false); }
};

TEST_P(CaseChanges, FilesAddedRemovedAndRenamedAfterALookupAreSeenAtOnce) {
    const char* name = "data/new/file.txt";
    EXPECT_FALSE(ZkFCheck(name, FILETYPE_ANY));
    Loose(2, "Data/New/File.TXT", "added");
    EXPECT_TRUE(ZkFCheck(name, FILETYPE_ANY));
    EXPECT_EQ(OpenAndRead(name), "added");
    fs::remove(Base(2) + "/Data/New/File.TXT");
    EXPECT_FALSE(ZkFCheck(name, FILETYPE_ANY));
    EXPECT_FALSE(ZkFCheck(name, FILETYPE_ANY));  // now from the remembered directory
    Loose(2, "Data/New/FILE.txt", "again");
    EXPECT_EQ(OpenAndRead(name), "again");

    EXPECT_EQ(OpenAndRead("data/map/world.bin"), "world in base2");
    // The directory on the path is renamed and another takes its name in another case.
    fs::rename(Base(2) + "/Data", Base(2) + "/Old");
    EXPECT_FALSE(ZkFCheck("data/map/world.bin", FILETYPE_ANY));
    Loose(2, "DATA/MAP/world.BIN", "world again");
    EXPECT_EQ(OpenAndRead("data/map/world.bin"), "world again");
    EXPECT_EQ(OpenAndRead("old/map/world.bin"), "world in base2");

    // A pak that arrives, spelled in mixed case, while the program runs.
    Start();
    EXPECT_EQ(OpenAndRead("p/in_pak.txt"), kPakFile);
    MoveTo(root / "stage-game/pak/a02.pak", root / "Game/Pak/A02.Pak");
    ASSERT_EQ(PakPackManagerGet()->AddDownloadedPak(PakDirOf(root / "game").c_str(), "a02.pak"), 0);
    EXPECT_EQ(OpenAndRead("q/late.txt"), "late pak");
}
INSTANTIATE_TEST_SUITE_P(Cache, CaseChanges, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "WatchesRefused" : "Watched");
                         });

// One thread of its own that runs the jobs it is given, one after the other, for as long as
// the object lives: what the thread learned in one job it still knows in the next.
class OneThread {
public:
    OneThread() : m_thread([this] { Serve(); }) {}
    ~OneThread() {
        Run(nullptr);
        m_thread.join();
    }
    // Runs job there (null: stop) and returns when it is done.
    void Run(std::function<void()> job) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_job = job ? std::move(job) : std::function<void()>([this] { m_stop = true; });
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return !m_job; });
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            m_changed.wait(hold, [this] { return bool(m_job); });
            m_job();
            m_job = nullptr;
            m_changed.notify_all();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_stop = false;
    std::thread m_thread;
};

// A thread that looked a name up, found or not, sees a change made on disk by another
// thread at its next lookup: whether the change's events are still waiting, or another
// thread's lookup has taken them in already (drained, the parameter).
class ChangesSeenByOtherThreads : public CaseLookups, public ::testing::WithParamInterface<bool> {
protected:
    // On the looker's thread, twice (the second answers from what the first learned): the
    // name's bytes as ZkFOpen reads them, or null for not found, and ZkFCheck agrees.
    void ExpectOnLooker(const char* name, const char* bytes) {
        for (int round = 0; round < 2; ++round)
            looker.Run([&] {
                SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
                EXPECT_EQ(ZkFCheck(name, FILETYPE_ANY), bytes != nullptr);
                void* handle = nullptr;
                ZKPRESULT opened = ZkFOpen(name, handle);
                if (!bytes) {
                    EXPECT_EQ(opened, ZKPRESULT_NOTFOUND);
                    return;
                }
                ASSERT_EQ(opened, ZKPRESULT_OK);
                EXPECT_EQ(ReadRest(handle), bytes);
                EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK);
            });
    }
    // After a change: with drained, a fresh thread (which remembers nothing) looks up a
    // name nowhere on disk, and so takes the change's events in before the looker looks.
    void AfterChange() {
        if (GetParam()) std::thread([] { EXPECT_FALSE(ZkFCheck("nowhere/at/all.txt", FILETYPE_ANY)); }).join();
    }
    OneThread looker;
};

TEST_P(ChangesSeenByOtherThreads, FilesAndDirectoriesAddedRemovedAndRenamed) {
    struct Step {
        const char* what;
        std::function<void()> change;  // made on this thread
        const char* name;              // then asked on the looker's
        const char* bytes;             // what it reads; null: not found
    };
    const std::string base = Base(2);
    const Step steps[] = {
        {"a directory missing in every case", [] {}, "late/dir/a.txt", nullptr},
        {"made in another case", [&] { Loose(2, "Late/DIR/A.txt", "late a"); }, "late/dir/a.txt", "late a"},
        {"a name missing in a directory there", [] {}, "data/map/none.bin", nullptr},
        {"added in another case", [&] { Loose(2, "Data/Map/NONE.bin", "none no more"); }, "data/map/none.bin",
         "none no more"},
        {"removed", [&] { fs::remove(base + "/Data/Map/NONE.bin"); }, "data/map/none.bin", nullptr},
        {"a directory on the way renamed", [&] { fs::rename(base + "/Data", base + "/Gone"); },
         "data/map/world.bin", nullptr},
        {"found under its new name", [] {}, "gone/map/world.bin", "world in base2"},
        {"its old name taken again", [&] { Loose(2, "DATA/MAP/WORLD.bin", "world again"); }, "data/map/world.bin",
         "world again"},
        {"a missing directory made as spelled", [&] { Loose(2, "fresh/b.txt", "fresh b"); }, "fresh/b.txt",
         "fresh b"},
    };
    ExpectOnLooker("data/map/world.bin", "world in base2");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        AfterChange();
        ExpectOnLooker(step.name, step.bytes);
    }
}
INSTANTIATE_TEST_SUITE_P(Events, ChangesSeenByOtherThreads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "DrainedByAnotherThread" : "Waiting");
                         });

#ifndef _WIN32
// A child process shares the parent's descriptors: what the parent's thread remembered
// (here: a directory missing in every case) does not answer there, and the child sees what
// it changes itself.
TEST_F(CaseLookups, AForkedChildSeesItsOwnChanges) {
    EXPECT_FALSE(ZkFCheck("forked/a.txt", FILETYPE_ANY));
    EXPECT_FALSE(ZkFCheck("forked/a.txt", FILETYPE_ANY));  // now from what this thread remembers
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fs::create_directories(Base(2) + "/Forked");
        WriteFileBytes(Base(2) + "/Forked/A.TXT", "made by the child");
        _exit(ZkFCheck("forked/a.txt", FILETYPE_ANY) && ZkFCheck("FORKED/A.txt", FILETYPE_ANY) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent is told of the child's change by its own watches.
    EXPECT_EQ(OpenAndRead("forked/a.txt"), "made by the child");
}
#endif

// What the library creates keeps the name it builds, inside the directories already there.
TEST_F(CaseLookups, CreatedFilesGoIntoTheDirectoriesThatExist) {
    ZkPackagesShutdown();
    ZkPackagesInit(dir2.c_str(), dir2.c_str());
    IZkPackage* package = ZkPackageCreate();
    ASSERT_EQ(package->CreatePackage("data/new"), ZKPRESULT_OK);
    fs::current_path(Base(2));
    EXPECT_EQ(package->AddPath("DATA/MAP"), ZKPRESULT_OK);  // a tree named in another case
    EXPECT_EQ(package->ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(NamesIn(Base(2)), (std::set<std::string>{"Data", "Packs", "stage"}));
    EXPECT_EQ(NamesIn(Base(2) + "/Data"), (std::set<std::string>{"Map", "new.zpd", "new.zpi"}));

    // Saving and compacting a package stored in mixed case replaces its own two files.
    ASSERT_EQ(package->OpenPackage("packs/game", 1), ZKPRESULT_OK);
    EXPECT_EQ(package->AddPath("Data/Map/World.bin"), ZKPRESULT_OK);
    EXPECT_EQ(package->RemoveFile("m/inside.txt"), ZKPRESULT_OK);
    unsigned long progress = 0;
    int step;
    while ((step = package->CompactStep(&progress, nullptr)) == ZKPRESULT_OK) {
    }
    EXPECT_EQ(step, ZKPRESULT_FINISHED);
    EXPECT_EQ(package->ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(FoldedNamesIn(Base(2) + "/Packs"), (std::set<std::string>{"game.zpd", "game.zpi"}));
    ASSERT_EQ(package->OpenPackage("PACKS/GAME", 0), ZKPRESULT_OK);
    EXPECT_TRUE(package->CheckFile("data/map/world.bin", nullptr));
    EXPECT_FALSE(package->CheckFile("m/inside.txt", nullptr));
    package->Release();
    fs::current_path(root.path());
}

// A compaction cut off after its new index waited as ".NEW" is finished or undone at the
// next open, whatever case the package's files and the waiting ones are stored in.
TEST_F(CaseLookups, AnInterruptedCompactionIsRecoveredInMixedCase) {
    Package(2, "stage/two", {{"m/other.txt", "other"}});
    std::string packs = Base(2) + "/Packs";
    IZkPackage* package = ZkPackageCreate();
    // The data file was replaced already: the waiting index takes over.
    fs::copy_file(Base(2) + "/stage/two.zpi", packs + "/GAME.ZPI.New");
    fs::remove(packs + "/GAME.zpd");
    fs::copy_file(Base(2) + "/stage/two.zpd", packs + "/GAME.zpd");
    ASSERT_EQ(package->OpenPackage("packs/game", 0), ZKPRESULT_OK);
    EXPECT_TRUE(package->CheckFile("m/other.txt", nullptr));
    EXPECT_FALSE(package->CheckFile("m/inside.txt", nullptr));
    EXPECT_EQ(package->ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(FoldedNamesIn(packs), (std::set<std::string>{"game.zpd", "game.zpi"}));

    // The new data file is still there: the old pair holds and the waiting index goes.
    WriteFileBytes(packs + "/game.zpi.NEW", "a waiting index");
    WriteFileBytes(packs + "/Game.ZPD.new", "a new data file");
    ASSERT_EQ(package->OpenPackage("PACKS/GAME", 0), ZKPRESULT_OK);
    EXPECT_TRUE(package->CheckFile("m/other.txt", nullptr));
    EXPECT_EQ(package->ClosePackage(), ZKPRESULT_OK);
    EXPECT_EQ(FoldedNamesIn(packs), (std::set<std::string>{"game.zpd", "game.zpd.new", "game.zpi"}));
    package->Release();
}

}  // namespace
