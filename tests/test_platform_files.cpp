// The platform layer's file objects: reads by position, writes that own their end, and the
// test build's decorator around them (the fault switch and the power-cut simulator).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "common/platform_files.h"
#include "common/platform_powercut.h"
#include "package/CFileHelper.h"
#include "support/Faults.h"
#include "support/TempDir.h"

using namespace zkplat;
namespace cut = zkplat::powercut;

namespace {
std::string ReadAll(ReadOnlyFile& file) {
    std::string bytes(static_cast<size_t>(file.Length()), '\0');
    EXPECT_EQ(file.ReadAt(&bytes[0], bytes.size(), 0), bytes.size());
    return bytes;
}

struct SimulatorOff {
    ~SimulatorOff() { cut::Disarm(); }
};
}  // namespace

TEST(PlatformFiles, ReadOnlyFileReadsByPositionOnly) {
    TempDir dir;
    const std::string path = dir / "r.bin";
    const std::string bytes = MakeBytes(100000, 3, false);
    WriteFileBytes(path, bytes);
    std::unique_ptr<ReadOnlyFile> file = OpenReadOnly(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Length(), 100000);
    const struct {
        uint64_t offset;
        size_t size;
        size_t expected;
    } cases[] = {
        {0, 10, 10}, {99990, 10, 10}, {99995, 10, 5}, {100000, 10, 0}, {200000, 10, 0}, {5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string got(c.size, '\0');
        ASSERT_EQ(file->ReadAt(&got[0], c.size, c.offset), c.expected);
        EXPECT_EQ(got.substr(0, c.expected), bytes.substr(static_cast<size_t>(std::min<uint64_t>(c.offset, bytes.size())), c.expected));
    }
    // Threads read one object at once: no cursor is shared between them.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint64_t at = static_cast<uint64_t>(t) * 997; at + 64 <= bytes.size(); at += 4093) {
                char got[64];
                if (file->ReadAt(got, sizeof got, at) != sizeof got ||
                    std::string(got, sizeof got) != bytes.substr(static_cast<size_t>(at), sizeof got))
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(PlatformFiles, OpeningRefusesWhatIsNoFileToBeUsed) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(OpenReadOnly((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(OpenReadOnly((dir / "sub").c_str()), nullptr);
    EXPECT_EQ(OpenReadOnly(nullptr), nullptr);
    EXPECT_EQ(OpenWritable((dir / "missing").c_str(), WriteMode::kUpdate), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(OpenWritable((dir / "sub").c_str(), WriteMode::kCreate), nullptr);
    EXPECT_EQ(OpenWritable((dir / "sub").c_str(), WriteMode::kUpdate), nullptr);
    EXPECT_EQ(OpenWritable((dir / "none/x").c_str(), WriteMode::kCreate), nullptr);
}

TEST(PlatformFiles, WritableFileOwnsItsEnd) {
    TempDir dir;
    const std::string path = dir / "w.bin";
    WriteFileBytes(path, "old contents");
    std::unique_ptr<WritableFile> file = OpenWritable(path.c_str(), WriteMode::kCreate);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->End(), 0u);
    EXPECT_EQ(file->Length(), 0);  // cut to empty
    const std::string large = MakeBytes(200000, 5, false);  // past the buffer: written at once
    ASSERT_TRUE(file->Append("head", 4));
    ASSERT_TRUE(file->Append(large.data(), large.size()));
    ASSERT_TRUE(file->Append("tail", 4));
    EXPECT_EQ(file->End(), 200008u);
    // Small appends wait in the buffer; the file has them once flushed.
    EXPECT_EQ(file->Length(), 200004);
    ASSERT_TRUE(file->Flush());
    EXPECT_EQ(file->Length(), 200008);
    // A write at an offset goes there, after what was buffered; one past the end moves it.
    ASSERT_TRUE(file->Append("more", 4));
    ASSERT_TRUE(file->WriteAt("HEAD", 4, 0));
    ASSERT_TRUE(file->WriteAt("far", 3, 200020));
    EXPECT_EQ(file->End(), 200023u);
    std::string expected = "HEAD" + large + "tailmore";
    expected.resize(200020, '\0');
    expected += "far";
    EXPECT_EQ(ReadAll(*file), expected);
    // Truncating drops what the buffer holds and puts the end at the cut.
    ASSERT_TRUE(file->Append("dropped", 7));
    ASSERT_TRUE(file->Truncate(6));
    EXPECT_EQ(file->End(), 6u);
    ASSERT_TRUE(file->Append("!", 1));
    ASSERT_TRUE(file->Sync());
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(ReadFileBytes(path), "HEAD" + large.substr(0, 2) + "!");
    // A closed file refuses every call.
    EXPECT_FALSE(file->Close());
    EXPECT_FALSE(file->Append("x", 1));
    EXPECT_FALSE(file->Flush());
    EXPECT_FALSE(file->Sync());
    char c;
    EXPECT_EQ(file->ReadAt(&c, 1, 0), 0u);

    // Opened for update, the file keeps its bytes and the end starts at its length.
    std::unique_ptr<WritableFile> update = OpenWritable(path.c_str(), WriteMode::kUpdate);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->End(), 7u);
    ASSERT_TRUE(update->Append("+", 1));
    update.reset();  // the destructor closes, writing the buffer out
    EXPECT_EQ(ReadFileBytes(path), "HEAD" + large.substr(0, 2) + "!+");
}

// Opened to append, a file is made when missing and otherwise kept, its end at its length.
TEST(PlatformFiles, AppendingKeepsOrMakesTheFile) {
    TempDir dir;
    const std::string path = dir / "list";
    for (const char* expected : {"one\n", "one\ntwo\n"}) {
        std::unique_ptr<WritableFile> file = OpenWritable(path.c_str(), WriteMode::kAppend);
        ASSERT_NE(file, nullptr);
        const char* line = std::string(expected).size() == 4 ? "one\n" : "two\n";
        EXPECT_EQ(file->End(), std::string(expected).size() - 4);
        ASSERT_TRUE(file->Append(line, 4) && file->Sync() && file->Close());
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

TEST(PlatformFiles, SequentialReaderGathersSmallReadsAndPassesLargeOnes) {
    TempDir dir;
    const std::string path = dir / "records";
    std::string bytes;
    std::vector<std::string> names;
    for (int i = 0; bytes.size() < 300000; ++i) {
        std::string name = "member/" + std::to_string(i) + std::string(static_cast<size_t>(i % 200), 'x');
        names.push_back(name);
        bytes += static_cast<char>(name.size());
        bytes += name;
    }
    const std::string large = MakeBytes(150000, 9, false);
    bytes += large;
    WriteFileBytes(path, bytes);
    std::unique_ptr<ReadOnlyFile> file = OpenReadOnly(path.c_str());
    ASSERT_NE(file, nullptr);
    CFileHelper reader(file.get(), false);
    std::string name;
    for (const std::string& expected : names) {
        ASSERT_TRUE(reader.ReadString(name));
        ASSERT_EQ(name, expected);
    }
    std::string tail(large.size() + 10, '\0');
    EXPECT_EQ(reader.ReadBytes(&tail[0], tail.size()), large.size());
    EXPECT_EQ(tail.substr(0, large.size()), large);
    EXPECT_EQ(reader.ReadBytes(&tail[0], 1), 0u);
    EXPECT_FALSE(reader.ReadString(name));
}

// --- the decorator of the test build --------------------------------------------------

TEST(FileObjectFaults, SecondCallOfEachKindFailsAsTheRealCallWould) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    WriteFileBytes(path, "0123456789");
    FaultsOff off;
    std::unique_ptr<WritableFile> file = OpenWritable(path.c_str(), WriteMode::kUpdate);
    ASSERT_NE(file, nullptr);
    char buffer[16];
    // Each call returns true when it behaved as a successful call.
    struct Case {
        const char* name;
        FaultKind kind;
        std::function<bool()> call;
    } cases[] = {
        {"open to read", kFaultOpen, [&] { return OpenReadOnly(path.c_str()) != nullptr; }},
        {"open to write", kFaultOpen,
         [&] { return OpenWritable(path.c_str(), WriteMode::kUpdate) != nullptr; }},
        {"read", kFaultRead, [&] { return file->ReadAt(buffer, 8, 0) == 8; }},
        {"append", kFaultWrite, [&] { return file->Append("abcdefgh", 8); }},
        {"write at", kFaultWrite, [&] { return file->WriteAt("abcdefgh", 8, 2); }},
        {"flush", kFaultFlush, [&] { return file->Flush(); }},
        {"sync", kFaultSync, [&] { return file->Sync(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults::Arm(c.kind, 2);
        EXPECT_TRUE(c.call());
        EXPECT_FALSE(faults::Fired());
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(faults::Fired());
        EXPECT_TRUE(c.call());
        EXPECT_EQ(faults::Calls(), 3u);
        faults::Disarm();
        EXPECT_TRUE(c.call());
        EXPECT_EQ(faults::Calls(), 3u);
    }
}

TEST(FileObjectFaults, FailedCallsMoveHalfTheBytes) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    FaultsOff off;
    std::unique_ptr<WritableFile> out = OpenWritable(path.c_str(), WriteMode::kCreate);
    ASSERT_NE(out, nullptr);
    faults::Arm(kFaultWrite, 1);
    EXPECT_FALSE(out->Append("abcdefgh", 8));
    EXPECT_EQ(out->End(), 4u);
    EXPECT_TRUE(out->WriteAt("ABCDEFGH", 8, 2));  // counted, not failed
    EXPECT_EQ(faults::Calls(), 2u);
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(ReadFileBytes(path), "abABCDEFGH");

    // A read fails short of the file even when it asks for more than the file holds.
    std::unique_ptr<ReadOnlyFile> in = OpenReadOnly(path.c_str());
    ASSERT_NE(in, nullptr);
    char buffer[64] = {};
    faults::Arm(kFaultRead, 1);
    EXPECT_EQ(in->ReadAt(buffer, sizeof buffer, 0), 5u);
    EXPECT_EQ(std::string(buffer, 5), "abABC");
    faults::Arm(kFaultFlush | kFaultSync, 0);  // count only
    std::unique_ptr<WritableFile> again = OpenWritable(path.c_str(), WriteMode::kUpdate);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Flush());
    EXPECT_TRUE(again->Sync());
    EXPECT_EQ(faults::Calls(), 2u);  // the open is not in the mask
    EXPECT_FALSE(faults::Fired());
}

// The simulator follows a file object as it follows a stream: a torn cut keeps what a sync
// made durable and may keep some of the later writes, in order.
TEST(FileObjectFaults, TornCutKeepsWhatTheSyncMadeDurable) {
    TempDir dir;
    const std::string path = dir / "file";
    const std::string synced = MakeBytes(5000, 4, false);
    bool sawLoss = false;
    bool sawSomeKept = false;
    for (unsigned seed = 0; seed < 20; ++seed) {
        WriteFileBytes(path, "");
        SimulatorOff off;
        cut::Arm(dir.str().c_str(), 7, cut::Loss::kTorn, seed);  // open, append, sync, 3 appends, close
        std::unique_ptr<WritableFile> f = OpenWritable(path.c_str(), WriteMode::kUpdate);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->Append(synced.data(), synced.size()));
        ASSERT_TRUE(f->Sync());
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(f->Append("unsynced", 8));
        ASSERT_TRUE(f->Close());
        EXPECT_EQ(cut::Calls(), 7u);
        EXPECT_TRUE(cut::CutReached());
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

    // Unsynced loss: a created file whose name was never synced is gone; one that was
    // synced keeps its synced bytes but not a write at an offset after the sync.
    WriteFileBytes(path, "before");
    SimulatorOff off;
    // open, append, sync, close; open, append, sync, write, close
    cut::Arm(dir.str().c_str(), 9, cut::Loss::kUnsynced, 1);
    std::unique_ptr<WritableFile> fresh = OpenWritable((dir / "fresh").c_str(), WriteMode::kCreate);
    ASSERT_TRUE(fresh && fresh->Append("x", 1) && fresh->Sync() && fresh->Close());
    std::unique_ptr<WritableFile> kept = OpenWritable(path.c_str(), WriteMode::kUpdate);
    ASSERT_TRUE(kept && kept->Append(" synced", 7) && kept->Sync());
    ASSERT_TRUE(kept->WriteAt("B", 1, 0) && kept->Close());
    EXPECT_EQ(cut::Calls(), 9u);
    EXPECT_TRUE(cut::CutReached());
    cut::ApplyCut();
    EXPECT_EQ(ReadFileBytes(path), "before synced");
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh"));  // a file's sync commits the names too
#else
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh"));
#endif
}

// A loose file's stream (FileOpenWithInfo, which on POSIX reads through a descriptor of its
// own) answers every stdio call as a stream that fopen opened does, step for step.
TEST(PlatformFiles, LooseFileStreamAnswersAsAnOpenedStream) {
    TempDir dir;
    const std::string path = dir / "loose.bin";
    const std::string bytes = MakeBytes(20000, 7, false);
    WriteFileBytes(path, bytes);
    PathInfo info{true, 0};
    bool missing = true;
    FILE* loose = FileOpenWithInfo(path.c_str(), "rb", &info, &missing);
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.size, 20000u);
    EXPECT_FALSE(missing);
    FILE* plain = fopen(path.c_str(), "rb");
    ASSERT_NE(plain, nullptr);
    // Each step on one stream: what it returned, the position after, the end-of-file flag.
    const struct {
        const char* what;
        std::function<long(FILE*)> step;
    } steps[] = {
        {"read 1", [](FILE* f) { char b[1]; return static_cast<long>(FileRead(b, 1, 1, f)); }},
        {"read 5000", [](FILE* f) { char b[5000]; return static_cast<long>(FileRead(b, 1, 5000, f)); }},
        {"seek back 3", [](FILE* f) { return static_cast<long>(FileSeek(f, -3, SEEK_CUR)); }},
        {"read 9000", [](FILE* f) { std::string b(9000, '\0'); return static_cast<long>(FileRead(&b[0], 1, 9000, f)); }},
        {"seek to end", [](FILE* f) { return static_cast<long>(FileSeek(f, 0, SEEK_END)); }},
        {"read past end", [](FILE* f) { char b[10]; return static_cast<long>(FileRead(b, 1, 10, f)); }},
        {"seek before start", [](FILE* f) { return static_cast<long>(FileSeek(f, -1, SEEK_SET)); }},
        {"seek past end", [](FILE* f) { return static_cast<long>(FileSeek(f, 30000, SEEK_SET)); }},
        {"read there", [](FILE* f) { char b[10]; return static_cast<long>(FileRead(b, 1, 10, f)); }},
        {"seek to 19990", [](FILE* f) { return static_cast<long>(FileSeek(f, 19990, SEEK_SET)); }},
        {"read over the end", [](FILE* f) { char b[64]; return static_cast<long>(FileRead(b, 1, 64, f)); }},
        {"line", [](FILE* f) { char b[16]; FileSeek(f, 100, SEEK_SET); return FileGets(b, sizeof b, f) ? 1L : 0L; }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.step(loose), s.step(plain));
        EXPECT_EQ(FileTell(loose), FileTell(plain));
        EXPECT_EQ(FileEof(loose), FileEof(plain));
    }
    // The bytes are the file's.
    std::string got(bytes.size(), '\0');
    ASSERT_EQ(FileSeek(loose, 0, SEEK_SET), 0);
    EXPECT_EQ(FileRead(&got[0], 1, got.size(), loose), bytes.size());
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(FileClose(loose), 0);
    fclose(plain);
    // A directory and a missing name are refused as before.
    EXPECT_EQ(FileOpenWithInfo(dir.str().c_str(), "rb", &info, &missing), nullptr);
    EXPECT_FALSE(missing);
    EXPECT_EQ(FileOpenWithInfo((dir / "none").c_str(), "rb", &info, &missing), nullptr);
    EXPECT_TRUE(missing);
}
