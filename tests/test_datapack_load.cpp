// Data packs: accepting and refusing pack files, the index, the composed path, the stream
// of the pack file and the handles registered with a pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "common/platform.h"
#include "datapack/CDataPack.h"
#include "packageset/CZkLooseFileHandle.h"
#include "pak/FileDescriptorMgr.h"
#include "support/DataPackBytes.h"
#include "support/DataPackFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
const std::string kHello = "hello, hello, hello";
const std::string kPack = BuildPack({{"a.txt", kHello}, {"b.bin", MakeBytes(300, 1, false)}});
}  // namespace

TEST(DataPackLoad, AcceptedPacks) {
    std::string stream = Deflate("later");
    std::string twice = PackHeadBytes(static_cast<uint32_t>(stream.size()), 2) +
            PackRecordBytes({"x", 0, 0, 0}) +
            PackRecordBytes({"x", 5, static_cast<uint32_t>(stream.size()), 0}) + stream;
    // A table larger than one read of it (64 KiB and a record): 600 records of 213 bytes.
    std::vector<PackFile> many;
    std::vector<std::pair<std::string, std::string>> manyRead;
    for (int i = 0; i < 600; ++i) {
        std::string name = std::to_string(1000 + i) + std::string(196, 'n');
        many.push_back({name, i % 7 ? "" : name});
        manyRead.push_back({name, many.back().content});
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"pack without files", BuildPack({}), {}},
        {"table of 600 long names", BuildPack(many), manyRead},
        {"32 zero bytes", std::string(32, '\0'), {}},
        {"one empty file", BuildPack({{"a.txt", ""}}), {{"a.txt", ""}}},
        {"name twice keeps the later record", twice, {{"x", "later"}}},
        {"two files", kPack, {{"a.txt", kHello}, {"b.bin", MakeBytes(300, 1, false)}}},
    };
    EXPECT_EQ(BuildPack({}).size(), 32u);
    EXPECT_EQ(BuildPack({{"a.txt", ""}}).size(), 50u);
    for (const Case& c : cases) {
        TempDir dir;
        bool loaded = false;
        PackPtr pack = LoadPackBytes(dir.str(), "p.pak", c.bytes, &loaded);
        ASSERT_TRUE(loaded) << c.what;
        ASSERT_EQ(pack->GetFileCount(), c.files.size()) << c.what;
        for (size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_STREQ(pack->GetFileName(static_cast<int>(i)), c.files[i].first.c_str()) << c.what;
            EXPECT_EQ(ReadPacked(pack.get(), c.files[i].first.c_str()), c.files[i].second) << c.what;
        }
    }
}

// The two loads also read a stdio stream from its position (here after three bytes of
// something else) and leave it just after what they read; a table cut short is refused.
TEST(DataPackLoad, HeadAndTableLoadFromAStreamAtItsPosition) {
    const struct {
        const char* what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"whole pack", "XYZ" + kPack, true},
        {"one byte short", "XYZ" + kPack.substr(0, kPack.size() - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir / "p.pak", c.bytes);
        FILE* f = zkplat::FileOpen((dir / "p.pak").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(zkplat::FileSeek(f, 3, SEEK_SET), 0);
        CDataPack pack;
        ASSERT_TRUE(pack.LoadDPackHead(f));
        EXPECT_EQ(zkplat::FileTell(f), 35);
        EXPECT_EQ(pack.LoadDFileInfo(f), c.loads);
        // Each record: a length byte, the name, twelve bytes.
        EXPECT_EQ(zkplat::FileTell(f), 35 + 2 * (1 + 5 + 12));
        if (c.loads) {
            EXPECT_STREQ(pack.GetFileName(1), "b.bin");
        }
        zkplat::FileClose(f);
    }
    CDataPack pack;
    EXPECT_FALSE(pack.LoadDPackHead(static_cast<FILE*>(nullptr)));
    EXPECT_FALSE(pack.LoadDFileInfo(static_cast<FILE*>(nullptr)));
}

TEST(DataPackLoad, RefusedPacksAreLoggedAndLeaveNoIndex) {
    std::string cutName = PackHeadBytes(0, 1) + std::string(1, '\x0a') + "abc";
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"empty file", "", "LoadDPackHead"},
        {"31-byte head", std::string(31, '\0'), "LoadDPackHead"},
        {"one byte longer", kPack + "!", "LoadDFileInfo"},
        {"one byte shorter", kPack.substr(0, kPack.size() - 1), "LoadDFileInfo"},
        {"one record more than present", PackHeadBytes(0, 2) + PackRecordBytes({"a", 0, 0, 0}),
         "LoadDFileInfo"},
        {"table ends before a length byte", PackHeadBytes(0, 1), "LoadDFileInfo"},
        {"table ends inside a name", cutName, "LoadDFileInfo"},
        {"data area larger than the file", PackHeadBytes(1000, 0), "LoadDFileInfo"},
        {"records that do not reach the data area", PackHeadBytes(0, 0) + PackRecordBytes({"a", 0, 0, 0}),
         "LoadDFileInfo"},
        {"table ends inside the twelve bytes",
         PackHeadBytes(0, 1) + PackRecordBytes({"a", 0, 0, 0}).substr(0, 8), "LoadDFileInfo"},
    };
    for (const Case& c : cases) {
        TempDir dir(true);
        // A good pack first, so that the failed load must also drop its index.
        PackPtr pack = LoadPackBytes(dir.str(), "good.pak", kPack);
        ASSERT_EQ(pack->GetFileCount(), 2u);
        WriteFileBytes(dir / "bad.pak", c.bytes);
        pack->SetName("bad.pak");
        EXPECT_FALSE(pack->LoadPack(dir.str().c_str())) << c.what;
        EXPECT_EQ(pack->GetFileCount(), 0u) << c.what;
        EXPECT_EQ(pack->FindFile("a.txt"), nullptr) << c.what;
        std::string expected = "LoadPack: " + dir.str() + "\\bad.pak. " + c.line + " failed! -- ";
        EXPECT_NE(ReadTodaysLog(dir.str()).find(expected), std::string::npos) << c.what;
    }
}

// The table is read in windows of 64 KiB and one largest record; a record that the first
// window's end cuts (after its length byte, inside its name, inside its twelve bytes, or
// exactly before it) is read whole from the next window, and one that the file cuts short
// in a later window is refused.
TEST(DataPackLoad, TableRecordsCutAtTheWindowEdge) {
    const uint32_t edge = (64u << 10) + kMaxDPackRecordSize;  // table bytes in the first window
    const std::string name = "edge/record.txt";              // 15 bytes: its record is 28
    const std::string stream = Deflate("across the edge");
    const std::string edgeRecord =
        PackRecordBytes({name, 15, static_cast<uint32_t>(stream.size()), 0});
    // Records of empty files before the edge record, filling the table's first before bytes.
    auto filler = [](uint32_t before, uint32_t* count) {
        std::string bytes;
        *count = 0;
        while (before - bytes.size() > 13 + kMaxDPackNameLength) {
            std::string n = "f" + std::to_string(100000 + *count) + std::string(193, 'n');  // 213 bytes
            bytes += PackRecordBytes({n, 0, 0, 0});
            ++*count;
        }
        std::string last = "g" + std::string(before - bytes.size() - 14, 'n');
        bytes += PackRecordBytes({last, 0, 0, 0});
        ++*count;
        return bytes;
    };
    const struct {
        const char* what;
        uint32_t cutAt;  // bytes of the edge record inside the first window
        size_t tail;     // bytes of one more record after it, cut short by the file's end
    } cases[] = {
        {"edge just before the record", 0, 0},
        {"edge after the length byte", 1, 0},
        {"edge inside the name", 6, 0},
        {"edge before the twelve bytes", 16, 0},
        {"edge inside the twelve bytes", 22, 0},
        {"record after it cut short", 22, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t count = 0;
        std::string table = filler(edge - c.cutAt, &count);
        ASSERT_EQ(table.size(), edge - c.cutAt);
        table += edgeRecord;
        count += 1;
        if (c.tail) {
            table += PackRecordBytes({"after", 0, 0, 0}).substr(0, c.tail);
            count += 1;
        }
        TempDir dir(true);
        bool loaded = false;
        PackPtr pack = LoadPackBytes(dir.str(), "p.pak",
                                     PackHeadBytes(c.tail ? 0 : static_cast<uint32_t>(stream.size()), count) + table +
                                         (c.tail ? "" : stream),
                                     &loaded);
        if (c.tail) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(pack->GetFileCount(), 0u);
            EXPECT_NE(ReadTodaysLog(dir.str()).find("LoadDFileInfo failed!"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(pack->GetFileCount(), count);
        EXPECT_EQ(ReadPacked(pack.get(), name.c_str()), "across the edge");
    }
}

TEST(DataPackLoad, PathComposition) {
    struct Case {
        const char* directory;
        const char* composed;
    } cases[] = {
        {"data", "data\\p.pak"},
        {"data/", "data/p.pak"},
        {"data\\", "data\\p.pak"},
        {"", "p.pak"},
    };
    for (const Case& c : cases) {
        TempDir dir(true);
        PackPtr pack = NewPack("p.pak");
        EXPECT_FALSE(pack->LoadPack(c.directory)) << c.directory;
        std::string expected = std::string("LoadPack: ") + c.composed + ". Open failed! -- ";
        EXPECT_NE(ReadTodaysLog(dir.str()).find(expected), std::string::npos) << c.directory;
        WriteFileBytes(dir / (std::string(c.directory).empty() ? "p.pak" : "data/p.pak"), kPack);
        EXPECT_TRUE(pack->LoadPack(c.directory)) << c.directory;
        EXPECT_EQ(ReadPacked(pack.get(), "a.txt"), kHello) << c.directory;
    }
    PackPtr pack = NewPack("p.pak");
    EXPECT_FALSE(pack->LoadPack(nullptr));
}

TEST(DataPackLoad, MissingPathEmptiesALoadedPack) {
    TempDir dir(true);
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", kPack);
    ASSERT_EQ(pack->GetFileCount(), 2u);
    std::string missing = dir / "nowhere";
    EXPECT_FALSE(pack->LoadPack(missing.c_str()));
    EXPECT_EQ(pack->GetFileCount(), 0u);
    EXPECT_NE(ReadTodaysLog(dir.str()).find("LoadPack: " + missing + "\\p.pak. Open failed!"),
              std::string::npos);
}

TEST(DataPackLoad, IndexOrderAndLookup) {
    TempDir dir;
    // Written out of order on purpose: the reader does not rely on the order of the table.
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak",
                                 BuildPack({{"ab", "3"}, {"a.txt", "2"}, {"B", "1"}, {"a", "0"}}));
    ASSERT_EQ(pack->GetFileCount(), 4u);
    const char* expected[] = {"B", "a", "a.txt", "ab"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(pack->GetFileName(i), expected[i]);
    EXPECT_EQ(pack->GetFileName(-1), nullptr);
    EXPECT_EQ(pack->GetFileName(4), nullptr);
    EXPECT_NE(pack->FindFile("a.txt"), nullptr);
    EXPECT_EQ(pack->FindFile("A.txt"), nullptr);
    EXPECT_EQ(pack->FindFile(nullptr), nullptr);
    EXPECT_EQ(ReadPacked(pack.get(), "B"), "1");

    pack->UnloadPack();
    EXPECT_EQ(pack->GetFileCount(), 0u);
    EXPECT_EQ(pack->FindFile("B"), nullptr);
    EXPECT_STREQ(pack->GetName(), "p.pak");
}

// Lookups by name in a pack of many files, a name met twice keeping the later record, and
// removals: every name is found or not as the table says.
TEST(DataPackLoad, LookupsInALargePackFollowRemovals) {
    TempDir dir;
    std::vector<PackFile> files;
    for (int i = 0; i < 3000; ++i) files.push_back({"d" + std::to_string(i % 13) + "/F" + std::to_string(i), std::to_string(i)});
    files.push_back({"d1/F1", "again"});
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", BuildPack(files));
    ASSERT_EQ(pack->GetFileCount(), 3000u);
    EXPECT_EQ(ReadPacked(pack.get(), "d1/F1"), "again");
    for (int i = 0; i < 3000; i += 2) ASSERT_TRUE(pack->RemoveFile(files[i].name.c_str())) << i;
    EXPECT_FALSE(pack->RemoveFile("d0/F0"));
    EXPECT_EQ(pack->GetFileCount(), 1500u);
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(pack->FindFile(files[i].name.c_str()) != nullptr, i % 2 == 1) << files[i].name;
        if (i % 2 == 1 && i != 1) {
            EXPECT_EQ(ReadPacked(pack.get(), files[i].name.c_str()), files[i].content);
        }
    }
    EXPECT_EQ(pack->FindFile("d1/f1"), nullptr);  // names in packs are compared byte for byte
}

TEST(DataPackLoad, OwnStreamIsOpenUntilUnload) {
    TempDir dir;
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", kPack);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));  // a second load closes the first stream
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    pack->UnloadPack();
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

TEST(DataPackLoad, PooledStreamIsBoundOnlyAroundReads) {
    TempDir dir;
    FileDescriptorMgr mgr;
    WriteFileBytes(dir / "p.pak", kPack);
    PackPtr pack = NewPack("p.pak");
    pack->SetFileDescriptorMgr(&mgr);
    ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));
    std::string path = dir.str() + "\\p.pak";
    FileDesc* desc = mgr.BindReadFileDesc(path.c_str(), FileNameHash(path.c_str()));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->useCount, 1);  // the load's own use has ended
    mgr.UnbindReadFileDesc(desc);
    EXPECT_EQ(ReadPacked(pack.get(), "a.txt"), kHello);
    EXPECT_EQ(desc->useCount, 0);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    pack->UnloadPack();  // closes the pooled stream
    EXPECT_EQ(mgr.GetDescReader(desc), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);

    // A head that cannot be read closes and unbinds the descriptor again.
    WriteFileBytes(dir / "p.pak", "short");
    EXPECT_FALSE(pack->LoadPack(dir.str().c_str()));
    EXPECT_EQ(mgr.GetDescReader(desc), nullptr);
    EXPECT_EQ(desc->useCount, 0);
}

TEST(DataPackLoad, DestructorDestroysRegisteredHandles) {
    TempDir dir;
    WriteFileBytes(dir / "loose", "x");
    PackPtr pack = NewPack("p.pak");
    CZkLooseFileHandle* kept = new CZkLooseFileHandle;
    kept->diskFile = fopen((dir / "loose").c_str(), "rb");
    CZkLooseFileHandle* removed = new CZkLooseFileHandle;
    removed->diskFile = fopen((dir / "loose").c_str(), "rb");
    pack->AddOpenHandle(kept);
    pack->AddOpenHandle(kept);  // the same address replaces its entry
    pack->AddOpenHandle(removed);
    pack->RemoveOpenHandle(removed);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 2);
    delete removed;  // the caller destroys a removed handle
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    pack.reset();
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

TEST(DataPackLoad, DataPackCreateGivesAnEmptyPack) {
    IDataPack* pack = DataPackCreate();
    ASSERT_NE(pack, nullptr);
    EXPECT_STREQ(pack->GetName(), "");
    EXPECT_EQ(pack->GetFileCount(), 0u);
    EXPECT_EQ(pack->GetFileName(0), nullptr);
    EXPECT_NE(pack->GetFileLoader(), nullptr);
    EXPECT_FALSE(pack->GetFileLoader()->GetFileSize("x", nullptr));
    pack->Release();
}

TEST(DataPackLoad, PathHashingToZeroKeepsItsOwnStream) {
    TempDir dir(true);
    const char* name = "aaae1d0ex.pak";  // with an empty directory the path is the name
    ASSERT_EQ(FileNameHash(name), 0u);
    WriteFileBytes(dir / name, kPack);
    FileDescriptorMgr mgr;
    PackPtr pack = NewPack(name);
    pack->SetFileDescriptorMgr(&mgr);
    ASSERT_TRUE(pack->LoadPack(""));
    EXPECT_EQ(ReadPacked(pack.get(), "a.txt"), kHello);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    mgr.DumpStatus();
    EXPECT_NE(ReadTodaysLog(dir.str()).find("Get File Count:0\n"), std::string::npos);
    pack->UnloadPack();
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

namespace {
// Records which of the pack's own operations the others reach through the virtual table.
class TracingPack : public CDataPack {
public:
    std::string trace;
    bool failCompress = false;
    void ClearFiles() override { trace += "Clear "; CDataPack::ClearFiles(); }
    DFileInfo* FindFile(const char* name) override {
        trace += "Find ";
        return CDataPack::FindFile(name);
    }
    bool CompressFile(DFileBuffer* b) override {
        trace += "Compress ";
        return !failCompress && CDataPack::CompressFile(b);
    }
    bool LoadDPackHead(zkplat::ReadOnlyFile* f) override {
        trace += "Head ";
        return CDataPack::LoadDPackHead(f);
    }
    bool LoadDFileInfo(zkplat::ReadOnlyFile* f) override {
        trace += "Info ";
        return CDataPack::LoadDFileInfo(f);
    }
    zkplat::ReadOnlyFile* OpenPackFile() override {
        trace += "Open ";
        return CDataPack::OpenPackFile();
    }
    void ReleasePackFile() override { trace += "Release "; CDataPack::ReleasePackFile(); }
};
}  // namespace

TEST(DataPackLoad, OwnOperationsAreReachedThroughTheVirtualTable) {
    TempDir dir;
    WriteFileBytes(dir / "p.pak", kPack);
    TracingPack pack;
    pack.SetName("p.pak");
    ASSERT_TRUE(pack.LoadPack(dir.str().c_str()));
    EXPECT_EQ(pack.trace, "Clear Open Head Info Release ");
    pack.trace.clear();
    std::string buffer(kHello.size(), '\0');
    ASSERT_TRUE(pack.LoadFile("a.txt", &buffer[0], kHello.size()));
    EXPECT_EQ(pack.trace, "Find Open Release ");
    pack.trace.clear();
    ASSERT_TRUE(pack.RemoveFile("b.bin"));
    EXPECT_EQ(pack.trace, "Find ");
    pack.trace.clear();
    pack.failCompress = true;
    fs::create_directory(dir / "out");
    EXPECT_FALSE(pack.SavePack((dir / "out").c_str()));
    EXPECT_NE(pack.trace.find("Compress "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out/p.pak"));
}
