// Power cuts during every write path. The power-cut simulator of the platform layer's test
// build cuts the power just after each file call of the operation in turn and leaves on
// the disk only what was durable then (in a second mode, some of the unsynced writes, torn
// or garbled). A save that had reported success keeps every member byte for byte; an
// interrupted one leaves the old state or the new one; the next open and a compaction
// succeed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "OutputFile.h"
#include "PackageReplace.h"
#include "PakLayout.h"
#include "PaksBuild.h"
#include "ZkPackage.h"
#include "common/BaseDirs.h"
#include "common/platform.h"
#include "common/platform_powercut.h"
#include "support/Contents.h"
#include "support/Faults.h"
#include "support/TempDir.h"
#include "support/WriteScenarios.h"

namespace fs = std::filesystem;
namespace cut = zkplat::powercut;

namespace {

const int kOk = ZKPRESULT_OK;

// The syncs of a directory after a rename that puts a file in place: none on Windows,
// where the move is written through.
#ifdef _WIN32
const unsigned kDirectorySyncs = 0;
#else
const unsigned kDirectorySyncs = 1;
#endif

// Every regular file below a directory, by relative path.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            tree[fs::relative(item.path(), root).generic_string()] = ReadFileBytes(item.path().string());
    return tree;
}

void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [name, bytes] : tree) WriteFileBytes((root / name).string(), bytes);
}

// Disarms the simulator however the test leaves the scope.
struct SimulatorOff {
    ~SimulatorOff() { cut::Disarm(); }
};

// What the cuts of one sweep left: how many cut points, and how many of them showed the
// state before the operation and after it.
struct Tally {
    unsigned cuts = 0;
    unsigned before = 0;
    unsigned after = 0;
};

// Checks the state one cut left (asBefore, asAfter: how the disk differs from each, empty
// when it matches) and counts it; completed: the save had reported success before the cut.
// Returns whether the disk matches the state after the operation.
bool Judge(const char* path, unsigned point, bool completed, const std::string& asBefore,
           const std::string& asAfter, Tally& tally) {
    ++tally.cuts;
    if (completed) {
        EXPECT_EQ(asAfter, "") << path << ": cut after call " << point
                               << ", after the save had reported success";
    } else {
        EXPECT_TRUE(asBefore.empty() || asAfter.empty())
            << path << ": cut after call " << point << "; as before: " << asBefore
            << "; as after: " << asAfter;
    }
    if (asAfter.empty()) {
        ++tally.after;
        return true;
    }
    if (asBefore.empty()) ++tally.before;
    return false;
}

std::string Report(const char* path, const char* mode, const Tally& t) {
    return std::string(path) + " (" + mode + "): " + std::to_string(t.cuts) + " cut points, " +
           std::to_string(t.before) + " left the old state, " + std::to_string(t.after) +
           " the new one, " + (testing::Test::HasFailure() ? "SOMETHING LOST" : "nothing lost");
}

// --- packages ----------------------------------------------------------------------

// Whether the package on disk reads as expected, then opens read-write and compacts, and
// still reads as expected.
std::string OpensAndCompacts(const Contents& expected) {
    std::string why = PackageDiffers("pkg", expected);
    if (!why.empty()) return why;
    IZkPackage* package = ZkPackageCreate();
    int opened = package->OpenPackage("pkg", 1);
    int compacted = opened == kOk ? CompactToEnd(package) : opened;
    package->Release();
    if (compacted != kOk) return "the next compaction fails: " + std::to_string(compacted);
    why = PackageDiffers("pkg", expected);
    return why.empty() ? "" : "after the next compaction: " + why;
}

Tally SweepPackage(const PackageScenario& s, cut::Loss loss) {
    Tally tally;
    Tree start;
    {
        TempDir dir(true);
        const std::string base = dir.str();  // the base directories are kept by pointer
        SetBaseDirs(base.c_str(), base.c_str());
        SetScene(s);
        start = ReadTree(dir.path());
        SetBaseDirs("", "");
    }
    for (unsigned point = 0; point < 10000; ++point) {
        TempDir dir(true);
        const std::string base = dir.str();
        WriteTree(dir.path(), start);
        SetBaseDirs(base.c_str(), base.c_str());
        int result;
        unsigned reported;
        bool reached;
        {
            SimulatorOff off;
            cut::Arm(base.c_str(), point, loss, point);
            IZkPackage* package = ZkPackageCreate();
            EXPECT_EQ(package->OpenPackage("pkg", 1), kOk);
            result = s.run(package);
            reported = cut::Calls();
            package->Release();  // closing may write too
            reached = cut::CutReached();
            cut::ApplyCut();
        }
        if (!reached) {  // every call came before the cut: the power never failed
            EXPECT_EQ(result, kOk) << s.name;
            EXPECT_EQ(PackageDiffers("pkg", s.after), "") << s.name;
            EXPECT_GT(tally.cuts, 5u) << s.name << ": the simulator saw too few calls";
            break;
        }
        std::string asBefore = PackageDiffers("pkg", s.before);
        std::string asAfter = PackageDiffers("pkg", s.after);
        bool isAfter = Judge(s.name, point, result == kOk && point >= reported, asBefore, asAfter, tally);
        if (isAfter || asBefore.empty()) {
            EXPECT_EQ(OpensAndCompacts(isAfter ? s.after : s.before), "")
                << s.name << ": cut after call " << point;
        }
        SetBaseDirs("", "");
        if (testing::Test::HasFailure()) break;  // the first failing cut says enough
    }
    SetBaseDirs("", "");
    return tally;
}

void SweepEveryPackagePath(cut::Loss loss, const char* mode) {
    for (const PackageScenario& s : PackageWriteScenarios()) {
        Tally t = SweepPackage(s, loss);
        std::printf("%s\n", Report(s.name, mode, t).c_str());
        testing::Test::RecordProperty(std::string("cut points: ") + s.name + " (" + mode + ")",
                                      static_cast<int>(t.cuts));
        if (testing::Test::HasFailure()) return;
    }
}

// --- data packs --------------------------------------------------------------------

// Loads the pack, saves it over its own file, and checks it reads the same.
std::string LoadsAndSavesAgain(const std::string& out, const Contents& expected) {
    std::string why = PackDiffers(out, "p.pak", expected);
    if (!why.empty()) return why;
    IDataPack* pack = DataPackCreate();
    pack->SetName("p.pak");
    bool saved = pack->LoadPack(out.c_str()) && pack->SavePack(out.c_str());
    pack->Release();
    if (!saved) return "the next save fails";
    why = PackDiffers(out, "p.pak", expected);
    return why.empty() ? "" : "after the next save: " + why;
}

Tally SweepPack(const PackScenario& s, cut::Loss loss) {
    Tally tally;
    for (unsigned point = 0; point < 10000; ++point) {
        TempDir dir(true);
        const std::string out = dir / "out";
        fs::create_directory(out);
        IDataPack* pack = PreparePackSave(s, out);
        bool saved;
        unsigned reported;
        bool reached;
        {
            SimulatorOff off;
            cut::Arm(dir.str().c_str(), point, loss, point);
            saved = pack->SavePack(out.c_str());
            reported = cut::Calls();
            pack->Release();
            reached = cut::CutReached();
            cut::ApplyCut();
        }
        const bool exists = fs::exists(out + "/p.pak");
        if (!reached) {
            EXPECT_TRUE(saved) << s.name;
            EXPECT_EQ(PackDiffers(out, "p.pak", s.after), "") << s.name;
            EXPECT_GT(tally.cuts, 5u) << s.name << ": the simulator saw too few calls";
            break;
        }
        std::string asBefore = PackDiffersFromBefore(s, out);
        std::string asAfter = PackDiffers(out, "p.pak", s.after);
        bool isAfter = Judge(s.name, point, saved && point >= reported, asBefore, asAfter, tally);
        if (exists && (isAfter || asBefore.empty())) {
            EXPECT_EQ(LoadsAndSavesAgain(out, isAfter ? s.after : s.before), "")
                << s.name << ": cut after call " << point;
        }
        if (testing::Test::HasFailure()) break;
    }
    return tally;
}

void SweepEveryPackPath(cut::Loss loss, const char* mode) {
    for (const PackScenario& s : PackSaveScenarios()) {
        Tally t = SweepPack(s, loss);
        std::printf("%s\n", Report(s.name, mode, t).c_str());
        testing::Test::RecordProperty(std::string("cut points: ") + s.name + " (" + mode + ")",
                                      static_cast<int>(t.cuts));
        if (testing::Test::HasFailure()) return;
    }
}

// --- a whole package built in the place of another (zkpack create) ----------------

// The package "pkg" below the directory where (which may not exist yet); before: what it
// holds before the create (none: there is no package), after: the files the create adds,
// which are written below "src/" with their member names.
struct CreateScenario {
    const char* name;
    const char* where;
    bool packageBefore;
    Contents before;
    Contents after;
};

std::vector<CreateScenario> CreateScenarios() {
    const std::string a = MakeBytes(3000, 1), b = MakeBytes(700, 2, false);
    return {
        // The new data file has the old one's length, its streams in another order: the
        // old index, with no free records and its blocks back to back, would pass for an
        // index of it.
        {"create over a package, members renamed", ".", true,
         {{"src/a.txt", a}, {"src/b.txt", b}},
         {{"src/b.txt", b}, {"src/c.txt", a}}},
        {"create over a package, other members", ".", true,
         {{"src/a.txt", a}, {"src/b.txt", b}, {"src/d.bin", MakeBytes(9000, 3)}},
         {{"src/x/y.txt", MakeBytes(5000, 4, false)}, {"src/z.txt", ""}}},
        {"create into new directories", "new/sub", false, {},
         {{"src/a.txt", a}, {"src/e/f.txt", b}}},
    };
}

// Empty when the package reads as expected (when it exists: else when it is not there).
std::string CreatedPackageDiffers(const CreateScenario& s, bool exists, const Contents& expected) {
    const std::string package = std::string(s.where) + "/pkg";
    if (exists) return PackageDiffers(package, expected);
    IZkPackage* object = ZkPackageCreate();
    int opened = object->OpenPackage(package.c_str(), 0);
    object->Release();
    return opened == ZKPRESULT_OPENFAILED ? "" : "a package is there: " + std::to_string(opened);
}

Tally SweepCreate(const CreateScenario& s, cut::Loss loss) {
    Tally tally;
    Tree start;
    {
        TempDir dir(true);
        const std::string base = dir.str();
        SetBaseDirs(base.c_str(), base.c_str());
        fs::create_directories(dir.path() / "src");
        if (s.packageBefore) {
            BuildPackage(s.before);
            fs::remove_all(dir.path() / "src");
        }
        for (const auto& [name, bytes] : s.after) {
            fs::create_directories(fs::path(dir / name).parent_path());
            WriteFileBytes(name, bytes);
        }
        start = ReadTree(dir.path());
        SetBaseDirs("", "");
    }
    for (unsigned point = 0; point < 10000; ++point) {
        TempDir dir(true);
        const std::string base = dir.str();
        WriteTree(dir.path(), start);
        PackageRef ref;
        ref.directory = base + "/" + s.where;
        ref.name = "pkg";
        SetBaseDirs(ref.directory.c_str(), ref.directory.c_str());
        CreateFailure failed;
        int result = kOk, error = 0;
        unsigned reported;
        bool reached;
        {
            SimulatorOff off;
            cut::Arm(base.c_str(), point, loss, point);
            failed = CreatePackageReplacing(
                ref,
                [&](IZkPackage& package, const std::string&) {
                    for (const auto& item : s.after)
                        if (package.AddPath(item.first.c_str()) != kOk) return false;
                    return true;
                },
                &result, &error);
            reported = cut::Calls();
            reached = cut::CutReached();
            cut::ApplyCut();
        }
        SetBaseDirs(base.c_str(), base.c_str());
        if (!reached) {
            EXPECT_EQ(failed, CreateFailure::kNone) << s.name << ": " << result;
            EXPECT_EQ(CreatedPackageDiffers(s, true, s.after), "") << s.name;
            EXPECT_GT(tally.cuts, 5u) << s.name << ": the simulator saw too few calls";
            break;
        }
        std::string asBefore = CreatedPackageDiffers(s, s.packageBefore, s.before);
        std::string asAfter = CreatedPackageDiffers(s, true, s.after);
        bool completed = failed == CreateFailure::kNone && point >= reported;
        bool isAfter = Judge(s.name, point, completed, asBefore, asAfter, tally);
        if (isAfter || (asBefore.empty() && s.packageBefore)) {
            SetBaseDirs(ref.directory.c_str(), ref.directory.c_str());
            EXPECT_EQ(OpensAndCompacts(isAfter ? s.after : s.before), "")
                << s.name << ": cut after call " << point;
        }
        SetBaseDirs("", "");
        if (testing::Test::HasFailure()) break;
    }
    SetBaseDirs("", "");
    return tally;
}

}  // namespace

// --- the simulator itself: it must lose what a real power cut loses ------------------

TEST(PowerCut, SimulatorKeepsOnlyWhatWasSynced) {
    TempDir dir;
    const std::string root = dir.str();
    const std::string kept = dir / "kept";
    const std::string target = dir / "target";
    WriteFileBytes(kept, "old kept");
    WriteFileBytes(target, "old target");
    auto write = [](const std::string& path, const char* mode, const std::string& bytes, bool sync) {
        FILE* f = zkplat::FileOpen(path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(zkplat::FileWrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        if (sync) {
            ASSERT_TRUE(zkplat::FileSync(f));
        }
        zkplat::FileClose(f);
    };
    SimulatorOff off;
    // Calls: open, write, close of kept (unsynced): 3; new file synced: 4 more (open, write,
    // sync, close); its directory synced: 1 (none on Windows, where that sync does nothing);
    // a temporary synced and moved over target without a directory sync: 5.
#ifdef _WIN32
    const unsigned calls = 12;
#else
    const unsigned calls = 13;
#endif
    cut::Arm(root.c_str(), calls, cut::Loss::kUnsynced, 1);
    write(kept, "wb", "new kept, never synced", false);
    write(dir / "fresh", "wb", "fresh", true);
    ASSERT_TRUE(zkplat::SyncParentDirectory((dir / "fresh").c_str()));
    write(dir / "tmp", "wb", "new target", true);
    ASSERT_TRUE(zkplat::RenameOver((dir / "tmp").c_str(), target.c_str()));
    EXPECT_EQ(cut::Calls(), calls);
    EXPECT_TRUE(cut::CutReached());
    // After the cut: nothing counts.
    write(dir / "late", "wb", "late", true);
    cut::ApplyCut();
    EXPECT_EQ(ReadFileBytes(kept), "old kept");
    EXPECT_EQ(ReadFileBytes(dir / "fresh"), "fresh");
    EXPECT_FALSE(fs::exists(dir / "late"));
#ifdef _WIN32
    // The move is written through.
    EXPECT_EQ(ReadFileBytes(target), "new target");
    EXPECT_FALSE(fs::exists(dir / "tmp"));
#else
    // The rename never reached the disk, nor did the temporary's name.
    EXPECT_EQ(ReadFileBytes(target), "old target");
    EXPECT_FALSE(fs::exists(dir / "tmp"));
#endif
}

TEST(PowerCut, TornCutKeepsTheSyncedPrefixIntact) {
    TempDir dir;
    const std::string path = dir / "file";
    const std::string synced = MakeBytes(5000, 4, false);
    bool sawLoss = false;
    bool sawSomeKept = false;
    for (unsigned seed = 0; seed < 20; ++seed) {
        WriteFileBytes(path, "");
        SimulatorOff off;
        cut::Arm(dir.str().c_str(), 7, cut::Loss::kTorn, seed);  // open, write, sync, 3 writes, close
        FILE* f = zkplat::FileOpen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        zkplat::FileWrite(synced.data(), 1, synced.size(), f);
        ASSERT_TRUE(zkplat::FileSync(f));
        for (int k = 0; k < 3; ++k) zkplat::FileWrite("unsynced", 1, 8, f);
        zkplat::FileClose(f);
        cut::ApplyCut();
        const std::string after = ReadFileBytes(path);
        ASSERT_GE(after.size(), synced.size()) << seed;
        EXPECT_EQ(after.substr(0, synced.size()), synced) << seed;
        const std::string tail = after.substr(synced.size());
        if (tail != "unsyncedunsyncedunsynced") sawLoss = true;
        if (!tail.empty()) sawSomeKept = true;
    }
    EXPECT_TRUE(sawLoss);
    EXPECT_TRUE(sawSomeKept);
}

// Each sync of a save failing in turn: the save reports the failure (the result a failed
// write gives) and the package or pack still reads as before or as after.
TEST(PowerCut, FailedSyncIsAFailedSave) {
    // Each save syncs at least the file it put in place and its directory.
    const unsigned least = 1 + kDirectorySyncs;
    for (const PackageScenario& s : PackageWriteScenarios())
        EXPECT_GE(FailEachCallInTurn(s, zkplat::kFaultSync, ZKPRESULT_WRITEFAILED), least) << s.name;
    for (const PackScenario& s : PackSaveScenarios())
        EXPECT_GE(FailEachCallInTurn(s, zkplat::kFaultSync, false), least) << s.name;
}

// --- every write path ----------------------------------------------------------------

TEST(PowerCut, EveryPackageWritePathKeepsWhatWasSaved) {
    SweepEveryPackagePath(cut::Loss::kUnsynced, "unsynced writes lost");
}

TEST(PowerCut, EveryPackageWritePathSurvivesTornWrites) {
    SweepEveryPackagePath(cut::Loss::kTorn, "unsynced writes torn");
}

TEST(PowerCut, EveryPackSaveKeepsWhatWasSaved) {
    SweepEveryPackPath(cut::Loss::kUnsynced, "unsynced writes lost");
    SweepEveryPackPath(cut::Loss::kTorn, "unsynced writes torn");
}

// A save syncs each file it wrote once (and, but on Windows, the directory its names are
// in), however many members and blocks it wrote; reading syncs nothing.
TEST(PowerCut, ASaveSyncsEachFileOnceAndReadingNever) {
    TempDir dir(true);
    const std::string base = dir.str();
    SetBaseDirs(base.c_str(), base.c_str());
    Contents all = {{"a.txt", "alpha"}, {"one", "1"}};
    BuildPackage({{"a.txt", "alpha"}});
    Contents tree;
    for (unsigned i = 0; i < 30; ++i) tree["t/f" + std::to_string(i)] = MakeBytes(1000 + 97 * i, i);
    tree["t/big"] = MakeBytes(3 * 2097152 + 5, 40);  // four blocks
    for (const auto& [name, bytes] : tree) WriteFileBytes(name, bytes);
    all.insert(tree.begin(), tree.end());
    WriteFileBytes("one", "1");
    for (const char* path : {"one", "t"}) {
        IZkPackage* package = ZkPackageCreate();
        ASSERT_EQ(package->OpenPackage("pkg", 1), kOk);
        FaultsOff off;
        zkplat::faults::Arm(zkplat::kFaultSync, 0);
        EXPECT_EQ(package->AddPath(path), kOk) << path;
        EXPECT_EQ(package->SaveIndex(), kOk) << path;
        package->Release();  // nothing left to save
        EXPECT_EQ(zkplat::faults::Calls(), 2 + kDirectorySyncs) << "adding " << path;
    }
    {
        FaultsOff off;
        zkplat::faults::Arm(zkplat::kFaultSync, 0);
        EXPECT_EQ(PackageDiffers("pkg", all), "");
        EXPECT_EQ(zkplat::faults::Calls(), 0u) << "reading the package";
    }
    SetBaseDirs("", "");

    const PackScenario s = PackSaveScenarios().front();  // over its own file
    const std::string out = dir / "out";
    fs::create_directory(out);
    IDataPack* pack = PreparePackSave(s, out);
    {
        FaultsOff off;
        zkplat::faults::Arm(zkplat::kFaultSync, 0);
        EXPECT_TRUE(pack->SavePack(out.c_str()));
        EXPECT_EQ(zkplat::faults::Calls(), 1 + kDirectorySyncs) << "saving the pack";
        zkplat::faults::Arm(zkplat::kFaultSync, 0);
        EXPECT_EQ(PackDiffers(out, "p.pak", s.after), "");
        EXPECT_EQ(zkplat::faults::Calls(), 0u) << "reading the pack";
    }
    pack->Release();
}

// zkpack's create over a package and into directories it makes: every cut leaves the old
// package (or none) or the new one, never a data file beside an index that does not
// describe it; once the create has returned, the new one.
TEST(PowerCut, CreateOverAPackageOrIntoNewDirectoriesLeavesOneWholePackage) {
    for (cut::Loss loss : {cut::Loss::kUnsynced, cut::Loss::kTorn}) {
        const char* mode = loss == cut::Loss::kUnsynced ? "unsynced writes lost" : "unsynced writes torn";
        for (const CreateScenario& s : CreateScenarios()) {
            Tally t = SweepCreate(s, loss);
            std::printf("%s\n", Report(s.name, mode, t).c_str());
            EXPECT_GT(t.after, 0u) << s.name;
            if (testing::Test::HasFailure()) return;
        }
    }
}

// --- paks build --------------------------------------------------------------------

// How the game directory one cut left differs from the one a build makes (empty when it
// is that one): every published file under its own name is whole, the index is there only
// with every pak and the manifest only with the index; a build that had returned left all.
std::string GameDiffers(const Tree& left, const Tree& built, bool completed) {
    std::string why;
    bool allPaks = true;
    for (const auto& [name, bytes] : built) {
        auto found = left.find(name);
        if (found == left.end()) {
            if (name.rfind("pak/", 0) == 0 && name != "pak/manifest.txt") allPaks = false;
            if (completed) why += name + " is missing; ";
        } else if (found->second != bytes) {
            why += name + " is not whole; ";
        }
    }
    for (const auto& item : left) {
        const std::string& name = item.first;
        if (!built.count(name) && (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0))
            why += name + " should not be there; ";
    }
    bool index = left.count("PXCategroy/pak_index.dat") != 0;
    if (index && !allPaks) why += "the index names a pak that is not there; ";
    if (left.count("pak/manifest.txt") && (!index || !allPaks)) why += "the manifest names what is not there; ";
    return why;
}

// zkpack paks build on two workers: each pak, the index and the manifest are on the disk
// whole or not at all, the index only once every pak is durable and the manifest after it;
// once the build has returned, the whole game, in the directories it made.
TEST(PowerCut, PaksBuildPublishesNothingBeforeWhatItNames) {
    TempDir sources;
    std::string layoutText = "category 1\n";
    for (int p = 0; p < 3; ++p) {
        std::string pak = "p" + std::to_string(p);
        layoutText += "pak " + pak + ".pak\n" + pak + "\n";
        for (int f = 0; f < 2; ++f)
            WriteFileBytes(sources / (pak + "/f" + std::to_string(f)), MakeBytes(3000 + 1000 * f, 10 * p + f));
    }
    WriteFileBytes(sources / "layout.txt", layoutText);
    PakGameLayout layout;
    std::string error;
    ASSERT_TRUE(ReadPakLayout(sources / "layout.txt", layout, error)) << error;
    Tree built;
    {
        TempDir dir;
        PaksBuildResult result;
        ASSERT_TRUE(BuildPaks(dir / "game", layout, 2, result, error)) << error;
        built = ReadTree(dir.path() / "game");
    }
    ASSERT_EQ(built.size(), 5u);  // three paks, the index and the manifest

    for (cut::Loss loss : {cut::Loss::kUnsynced, cut::Loss::kTorn}) {
        const char* mode = loss == cut::Loss::kUnsynced ? "unsynced writes lost" : "unsynced writes torn";
        Tally tally;
        for (unsigned point = 0; point < 10000; ++point) {
            TempDir dir;
            const std::string game = dir / "game";
            bool returned, reached;
            unsigned reported;
            {
                SimulatorOff off;
                cut::Arm(dir.str().c_str(), point, loss, point);
                PaksBuildResult result;
                std::string why;
                returned = BuildPaks(game, layout, 2, result, why);
                reported = cut::Calls();
                reached = cut::CutReached();
                cut::ApplyCut();
            }
            Tree left = fs::exists(game) ? ReadTree(game) : Tree();
            if (!reached) {
                EXPECT_TRUE(returned);
                EXPECT_EQ(GameDiffers(left, built, true), "");
                EXPECT_GT(tally.cuts, 10u) << "the simulator saw too few calls";
                break;
            }
            ++tally.cuts;
            bool completed = returned && point >= reported;
            EXPECT_EQ(GameDiffers(left, built, completed), "") << "cut after call " << point << " (" << mode << ")";
            if (GameDiffers(left, built, true).empty()) ++tally.after;
            if (left.empty()) ++tally.before;
            if (testing::Test::HasFailure()) break;
        }
        std::printf("%s\n", Report("paks build", mode, tally).c_str());
        EXPECT_GT(tally.after, 0u);
        EXPECT_GT(tally.before, 0u);
    }
}

// The directories on the way to a file that zkpack makes (create, dpack create, extract's
// target) are synced into their parents one by one, up to the first that was there; a sync
// that fails fails the call.
TEST(PowerCut, EachDirectoryMadeOnTheWayIsSyncedIntoItsParent) {
    TempDir dir;
    fs::create_directories(dir.path() / "there" / "too");
    const struct {
        const char* file;
        unsigned made;
    } cases[] = {
        {"there/too/file", 0},
        {"there/new/file", 1},
        {"a/b/c/file", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        FaultsOff off;
        zkplat::faults::Arm(zkplat::kFaultSync, 0);
        EXPECT_TRUE(MakeParentDirectories(path));
        EXPECT_EQ(zkplat::faults::Calls(), c.made * kDirectorySyncs);
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
    }
#ifndef _WIN32
    FaultsOff off;
    zkplat::faults::Arm(zkplat::kFaultSync, 2);  // the second directory's
    EXPECT_FALSE(MakeParentDirectories(dir / "x/y/z/file"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
#endif
}
