// Data packs: reading files out of a pack, queueing and removing files, writing whole packs,
// damaged records, and reading one pack from several threads.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <zlib.h>
#include <vector>

#include "datapack/CDataPack.h"
#include "pak/FileDescriptorMgr.h"
#include "support/DataPackBytes.h"
#include "support/DataPackFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
// One hundred bytes; the buffer sizes 99, 100 and 101 and the record sizes in the tests below are
// chosen around this length, so changing it means changing them too.
const std::string kText = MakeBytes(100, 3);

// Searches subdirectories as well, because several tests save into "out" below the directory they
// pass here. Only a final extension of exactly ".tmp" counts.
bool HasTemporaryFiles(const TempDir& dir) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path()))
        if (e.path().extension() == ".tmp") return true;
    return false;
}
}  // namespace

// Checks the limits of the two read calls: a lookup that fails must not write to the caller's
// variable, an empty file needs no buffer space, and a buffer is accepted from the exact file size
// upwards.
TEST(DataPackRead, BufferSizeEdges) {
    TempDir dir;
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", BuildPack({{"f", kText}, {"empty", ""}}));
    // Seven is a marker: it must still be there after the failed lookup, and must become 0 for the
    // empty file.
    unsigned long size = 7;
    EXPECT_FALSE(pack->GetFileSize("missing", &size));
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(pack->GetFileSize("f", nullptr));
    ASSERT_TRUE(pack->GetFileSize("empty", &size));
    EXPECT_EQ(size, 0u);

    char untouched = 'u';
    EXPECT_TRUE(pack->LoadFile("empty", &untouched, 0));
    EXPECT_EQ(untouched, 'u');
    EXPECT_FALSE(pack->LoadFile("missing", &untouched, 1));
    // The file holds 100 bytes, so 99 is refused and 100 is the smallest size that passes. Larger
    // buffers are compared on their first 100 bytes only; what follows them is not checked.
    for (unsigned long bufferSize : {99ul, 100ul, 101ul, 4096ul}) {
        std::string buffer(bufferSize, '\0');
        bool ok = pack->LoadFile("f", &buffer[0], bufferSize);
        EXPECT_EQ(ok, bufferSize >= 100) << bufferSize;
        if (ok) {
            EXPECT_EQ(buffer.substr(0, 100), kText) << bufferSize;
        }
    }
}

// Builds packs by hand with one damaged record "x" and one intact record "ok". The damage lies in
// the values of the record, not in the layout of the table, so the load succeeds and the refusal
// has to come from LoadFile.
TEST(DataPackRead, DamagedRecordsAreRefusedAndThePackStaysUsable) {
    std::string good = Deflate("good file");
    std::string text = Deflate(kText);
    uint32_t n = static_cast<uint32_t>(text.size());
    // The wrap case adds offset 0xFFFFFFF0 to packedSize 0x20, which gives 0x10 in 32 bits: a
    // bounds check on a 32-bit sum would find that end inside the data area. The size cases use 99
    // and 101 for a stream that inflates to 100 bytes, with buffers both exact and larger.
    struct Case {
        const char* what;
        PackRecord record;
        std::string stream;
        unsigned long bufferSize;
    } cases[] = {
        {"packedSize past the data area", {"x", 100, n + 1000, 0}, text, 100},
        {"offset past the data area", {"x", 100, n, n + 1000}, text, 100},
        {"huge packedSize", {"x", 100, 0xFFFFFFF0u, 0}, text, 100},
        {"offset and packedSize wrap around", {"x", 100, 0x20, 0xFFFFFFF0u}, text, 100},
        {"size larger than the stream inflates to", {"x", 101, n, 0}, text, 200},
        {"size smaller, buffer exact", {"x", 99, n, 0}, text, 99},
        {"size smaller, buffer larger", {"x", 99, n, 0}, text, 200},
        {"not a zlib stream", {"x", 100, 16, 0}, std::string(16, '\x55'), 100},
        {"empty stream for a file with bytes", {"x", 100, 0, 0}, "", 100},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The intact stream is stored straight after the damaged one, so its offset is that
        // stream's length, and 0 in the case with an empty stream.
        uint32_t goodOffset = static_cast<uint32_t>(c.stream.size());
        // The head announces the true sum of both streams. If it did not match the file, the load
        // itself would fail and LoadFile would not be tested.
        std::string bytes = PackHeadBytes(goodOffset + static_cast<uint32_t>(good.size()), 2) +
                            PackRecordBytes(c.record) +
                            PackRecordBytes({"ok", 9, static_cast<uint32_t>(good.size()), goodOffset}) +
                            c.stream + good;
        bool loaded = false;
        PackPtr pack = LoadPackBytes(dir.str(), "p.pak", bytes, &loaded);
        ASSERT_TRUE(loaded) << c.what;
        // A guard zone after the buffer shows that nothing is written past bufferSize.
        std::string buffer(c.bufferSize + 64, '#');
        EXPECT_FALSE(pack->LoadFile("x", &buffer[0], c.bufferSize)) << c.what;
        EXPECT_EQ(buffer.substr(c.bufferSize), std::string(64, '#')) << c.what;
        // Reading the good file after the refusal shows that the failed read left the pack's
        // stream and index usable.
        EXPECT_EQ(ReadPacked(pack.get(), "ok"), "good file") << c.what;
    }
}

// An offset that wraps round 2^32 must not reach back before the data area, here to a
// valid stream hidden in the name bytes of the table.
TEST(DataPackRead, OffsetWrappingIntoTheTableIsRefused) {
    TempDir dir;
    std::string hidden = ZlibDeflate(kText);  // bytes without a NUL, stored as a name
    ASSERT_LE(hidden.size(), 255u);
    std::string good = Deflate("good file");
    // The data area starts after the 32-byte head and two records, each taking 13 bytes plus its
    // name; the 2 is the length of "ok".
    uint32_t dataStart = 32 + (13 + static_cast<uint32_t>(hidden.size())) + (13 + 2);
    // Byte 33 is the first name byte: 32 bytes of head, then the length byte. With a hidden stream
    // of 50 bytes dataStart is 110 and the offset is 2^32 - 77; adding the two in 32 bits gives 33
    // again.
    uint32_t wrapped = 33 - dataStart;  // 2^32 - (dataStart - 33): the first name byte
    std::string bytes = PackHeadBytes(static_cast<uint32_t>(good.size()), 2) +
                        PackRecordBytes({hidden, 100, static_cast<uint32_t>(hidden.size()), wrapped}) +
                        PackRecordBytes({"ok", 9, static_cast<uint32_t>(good.size()), 0}) + good;
    bool loaded = false;
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", bytes, &loaded);
    ASSERT_TRUE(loaded);
    // Both records must be in the index, so that the refusal below comes from the offset and not
    // from a name that was never loaded.
    ASSERT_EQ(pack->GetFileCount(), 2u);
    std::string buffer(100, '\0');
    // The lookup ends at the first NUL of c_str(), which is why the hidden stream may not contain
    // one.
    EXPECT_FALSE(pack->LoadFile(hidden.c_str(), &buffer[0], 100));
    EXPECT_EQ(ReadPacked(pack.get(), "ok"), "good file");
}

// Runs 8 threads over 24 files for 10 rounds, 1920 reads per pack, first with the pack's own
// stream and then with one from the descriptor manager. A read that disturbs the position or
// buffer of another would give wrong content.
TEST(DataPackRead, ManyThreadsReadOnePack) {
    std::vector<PackFile> files;
    for (int i = 0; i < 24; ++i)
        files.push_back({"f" + std::to_string(i), MakeBytes(1000 + 3000 * i, i, i % 2 == 0)});
    for (bool pooled : {false, true}) {
        TempDir dir;
        // Declared before the pack and so destroyed after it; a pooled pack still needs the
        // manager when it unloads.
        FileDescriptorMgr mgr;
        WriteFileBytes(dir / "p.pak", BuildPack(files));
        PackPtr pack = NewPack("p.pak");
        // Has to precede LoadPack, which already opens the pack file.
        if (pooled) pack->SetFileDescriptorMgr(&mgr);
        ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));
        // One counter per thread, so no lock is needed. The elements are separate ints; a
        // vector<bool> would pack them into shared bytes and make the writes race.
        std::vector<int> wrong(8, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 10; ++round)
                    for (size_t k = 0; k < files.size(); ++k) {
                        // Thread t starts at file t, so the threads tend to read different files
                        // at the same moment: at k = 23 thread 3 has wrapped round to file 2.
                        const PackFile& f = files[(k + t) % files.size()];
                        if (ReadPacked(pack.get(), f.name.c_str()) != f.content) ++wrong[t];
                    }
            });
        }
        for (std::thread& th : threads) th.join();
        for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t << " pooled " << pooled;
    }
}

// Loads 130 packs through one manager that keeps at most 100 files open, so at least 30 are closed
// at any time and reading one of those has to open it again.
TEST(DataPackRead, MorePacksThanTheOpenLimitThroughOneManager) {
    TempDir dir;
    FileDescriptorMgr mgr;  // outlives the packs, which close their descriptors on unload
    std::vector<PackPtr> packs;
    const int count = 130;
    for (int i = 0; i < count; ++i) {
        std::string name = "p" + std::to_string(i) + ".pak";
        WriteFileBytes(dir / name, BuildPack({{"f", "content " + std::to_string(i)}}));
        packs.push_back(NewPack(name.c_str()));
        packs.back()->SetFileDescriptorMgr(&mgr);
        ASSERT_TRUE(packs.back()->LoadPack(dir.str().c_str())) << i;
    }
    int most = 0;
    // The second round returns to packs whose files may have been closed to make room for later
    // ones.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(ReadPacked(packs[i].get(), "f"), "content " + std::to_string(i));
            most = std::max(most, CountOpenFilesUnder(dir.str()));
        }
    // Exactly 100 rather than at most: the manager should fill its limit as well as respect it.
    EXPECT_EQ(most, 100);
    packs.clear();
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

TEST(DataPackEdit, AddAndRemoveRules) {
    TempDir dir;
    WriteFileBytes(dir / "src", "source");
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", BuildPack({{"in", "indexed"}}));
    std::string src = dir / "src";
    std::string missing = dir / "missing";
    EXPECT_FALSE(pack->AddFile("in", src.c_str()));  // indexed already
    EXPECT_FALSE(pack->AddFile("new", missing.c_str()));
    EXPECT_FALSE(pack->AddFile(nullptr, src.c_str()));
    EXPECT_FALSE(pack->AddFile("new", nullptr));
    EXPECT_TRUE(pack->AddFile("new", src.c_str()));
    EXPECT_FALSE(pack->AddFile("new", src.c_str()));  // queued already
    EXPECT_EQ(pack->FindFile("new"), nullptr);        // queued files are not visible
    EXPECT_FALSE(pack->GetFileSize("new", nullptr));
    EXPECT_EQ(pack->GetFileCount(), 1u);

    // The name length is one byte on disk.
    EXPECT_TRUE(pack->AddFile(std::string(255, 'n').c_str(), src.c_str()));
    // 255 is the largest value of that byte; a length of 256 would be stored as 0.
    EXPECT_FALSE(pack->AddFile(std::string(256, 'n').c_str(), src.c_str()));

    EXPECT_TRUE(pack->RemoveFile("in"));
    EXPECT_EQ(pack->FindFile("in"), nullptr);
    // Removing the indexed file freed its name, so the same call that was refused at the start is
    // now accepted.
    EXPECT_TRUE(pack->AddFile("in", src.c_str()));
    EXPECT_TRUE(pack->RemoveFile("new"));  // from the queue
    EXPECT_FALSE(pack->RemoveFile("new"));
    EXPECT_FALSE(pack->RemoveFile(nullptr));

    fs::create_directory(dir / "out");
    // Goes to another directory, so p.pak in dir keeps its first content for the reload further
    // down. What is left to write is the new "in" and the 255-byte name, hence two files.
    ASSERT_TRUE(pack->SavePack((dir / "out").c_str()));
    PackPtr saved = NewPack("p.pak");
    ASSERT_TRUE(saved->LoadPack((dir / "out").c_str()));
    ASSERT_EQ(saved->GetFileCount(), 2u);
    EXPECT_STREQ(saved->GetFileName(0), "in");
    EXPECT_EQ(ReadPacked(saved.get(), "in"), "source");
    EXPECT_EQ(ReadPacked(saved.get(), std::string(255, 'n').c_str()), "source");

    // A new load drops the queue.
    ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));
    // RemoveFile changed only the index in memory, so the reload brings back the stored "in", and
    // the save writes that single file with its old content.
    ASSERT_TRUE(pack->SavePack((dir / "out").c_str()));
    ASSERT_TRUE(saved->LoadPack((dir / "out").c_str()));
    EXPECT_EQ(saved->GetFileCount(), 1u);
    EXPECT_EQ(ReadPacked(saved.get(), "in"), "indexed");
}

TEST(DataPackWrite, WrittenBytesFollowTheFormat) {
    TempDir dir;
    std::string big = MakeBytes(5000, 9, false);
    WriteFileBytes(dir / "a", "first");
    WriteFileBytes(dir / "B", big);
    WriteFileBytes(dir / "ab", "third");
    WriteFileBytes(dir / "e", "");
    PackPtr pack = NewPack("out.pak");
    ASSERT_TRUE(pack->SavePack(dir.str().c_str()));
    // With nothing loaded and nothing queued, a save still succeeds and writes a valid pack
    // without files.
    EXPECT_EQ(ReadFileBytes(dir / "out.pak"), BuildPack({}));

    // Queued out of byte order on purpose: 'B' (0x42) sorts before 'a' (0x61), and "a" before
    // "ab", so the writer has to sort.
    for (const char* name : {"a", "B", "ab", "e"}) ASSERT_TRUE(pack->AddFile(name, (dir / name).c_str()));
    ASSERT_TRUE(pack->SavePack(dir.str().c_str()));
    // Names in byte order, B's stream first at offset 0, the empty file without a stream.
    EXPECT_EQ(ReadFileBytes(dir / "out.pak"),
              BuildPack({{"B", big}, {"a", "first"}, {"ab", "third"}, {"e", ""}}));
    EXPECT_FALSE(HasTemporaryFiles(dir));
}

TEST(DataPackWrite, SaveOverTheLoadedFile) {
    TempDir dir;
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", BuildPack({{"keep", kText}, {"drop", "x"}}));
    WriteFileBytes(dir / "src", "added");
    ASSERT_TRUE(pack->RemoveFile("drop"));
    ASSERT_TRUE(pack->AddFile("added", (dir / "src").c_str()));
    // The target is also the file that "keep" is read from, so the old bytes must stay readable
    // until they have been copied to the new pack.
    ASSERT_TRUE(pack->SavePack(dir.str().c_str()));
    EXPECT_EQ(ReadFileBytes(dir / "p.pak"), BuildPack({{"added", "added"}, {"keep", kText}}));
    // Saving does not move queued files into the index, so "added" can be read only after loading
    // the new file.
    ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));
    EXPECT_EQ(ReadPacked(pack.get(), "keep"), kText);
    EXPECT_EQ(ReadPacked(pack.get(), "added"), "added");
}

namespace {

// p.pak loaded from dir holding "old", with the sources s1, s2 and an empty one queued
// (null when one cannot be queued).
PackPtr PackWithAQueue(const TempDir& dir) {
    PackPtr pack = LoadPackBytes(dir.str(), "p.pak", BuildPack({{"old", kText}}));
    WriteFileBytes(dir / "s1", MakeBytes(3000, 4));
    WriteFileBytes(dir / "s2", "two");
    WriteFileBytes(dir / "empty", "");
    for (const char* name : {"s1", "s2", "empty"})
        if (!pack->AddFile(name, (dir / name).c_str())) return nullptr;
    return pack;
}

}  // namespace

TEST(DataPackWrite, SecondSaveReusesTheCompressedQueue) {
    TempDir dir;
    PackPtr pack = PackWithAQueue(dir);
    ASSERT_TRUE(pack);
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    ASSERT_TRUE(pack->SavePack((dir / "one").c_str()));
    fs::remove(dir / "s1");  // the cached streams are used; only the empty source is opened again
    fs::remove(dir / "s2");
    ASSERT_TRUE(pack->SavePack((dir / "two").c_str()));
    std::string first = ReadFileBytes(dir / "one/p.pak");
    EXPECT_EQ(first, ReadFileBytes(dir / "two/p.pak"));
    EXPECT_EQ(first, BuildPack({{"empty", ""}, {"old", kText}, {"s1", MakeBytes(3000, 4)}, {"s2", "two"}}));
    fs::remove(dir / "empty");
    // An empty file has no cached stream, so its source is needed at each save. With it gone the
    // save fails, and the pack written before must stay as it was.
    EXPECT_FALSE(pack->SavePack((dir / "two").c_str()));
    EXPECT_EQ(ReadFileBytes(dir / "two/p.pak"), first);
}

// DataPackCompressQueued reads and compresses the queue ahead: the save after it only
// writes, and writes the bytes it would have written without it.
TEST(DataPackWrite, CompressingTheQueueAheadLeavesTheSaveOnlyToWrite) {
    TempDir dir;
    PackPtr pack = PackWithAQueue(dir);
    ASSERT_TRUE(pack);
    ASSERT_TRUE(DataPackCompressQueued(pack.get()));
    ASSERT_TRUE(DataPackCompressQueued(pack.get()));  // nothing left to read
    fs::remove(dir / "s1");  // what was read is what the save stores
    // Together with the deletion of s1 this separates the two sources of bytes: a save that read
    // the files again would fail on s1 or store "changed". The empty source stays in place because
    // saving opens it again.
    WriteFileBytes(dir / "s2", "changed");
    fs::create_directory(dir / "out");
    ASSERT_TRUE(pack->SavePack((dir / "out").c_str()));
    EXPECT_EQ(ReadFileBytes(dir / "out/p.pak"),
              BuildPack({{"empty", ""}, {"old", kText}, {"s1", MakeBytes(3000, 4)}, {"s2", "two"}}));
    EXPECT_EQ(pack->GetFileCount(), 1u);  // the queue stays a queue
    EXPECT_FALSE(HasTemporaryFiles(dir));

    EXPECT_FALSE(DataPackCompressQueued(nullptr));
    PackPtr none = NewPack("none.pak");
    EXPECT_TRUE(DataPackCompressQueued(none.get()));  // no queue at all
}

// A queued file that cannot be read fails the call and stays unread; the files read before
// it keep their streams, and the next save reads it again.
TEST(DataPackWrite, AQueuedFileThatCannotBeReadIsTriedAgainBySavePack) {
    TempDir dir;
    WriteFileBytes(dir / "a", "first");
    WriteFileBytes(dir / "b", "second");
    PackPtr pack = NewPack("p.pak");
    ASSERT_TRUE(pack->AddFile("a", (dir / "a").c_str()));
    ASSERT_TRUE(pack->AddFile("b", (dir / "b").c_str()));
    fs::remove(dir / "b");
    EXPECT_FALSE(DataPackCompressQueued(pack.get()));
    // The save tries "b" again, fails on it for the same reason, and must not leave a partial
    // p.pak behind.
    EXPECT_FALSE(pack->SavePack(dir.str().c_str()));
    EXPECT_FALSE(fs::exists(dir / "p.pak"));
    // The expected pack still holds "first" for this name, which proves that the stream compressed
    // before the failure was kept; "b" had none and gets its new content.
    WriteFileBytes(dir / "a", "a was read already");
    WriteFileBytes(dir / "b", "back again");
    ASSERT_TRUE(pack->SavePack(dir.str().c_str()));
    EXPECT_EQ(ReadFileBytes(dir / "p.pak"), BuildPack({{"a", "first"}, {"b", "back again"}}));
}

TEST(DataPackWrite, FailedSaveLeavesTheTargetUntouched) {
    const std::string previous = BuildPack({{"previous", kText}});
    const std::string good = BuildPack({{"in", kText}});
    // The lengths add up, so the pack loads, but "zzzz" is no zlib stream and the file cannot be
    // inflated.
    const std::string damaged = PackHeadBytes(4, 1) + PackRecordBytes({"in", 100, 4, 0}) + "zzzz";
    // targetStays is false where the damage itself removes the old pack, leaving nothing to
    // compare with.
    struct Case {
        const char* what;
        std::string loaded;
        bool targetStays;
        void (*damage)(const TempDir&);
    } cases[] = {
        {"source deleted before the first save", good, true,
         [](const TempDir& d) { fs::remove(d / "src"); }},
        {"indexed file cannot be read", damaged, true, [](const TempDir&) {}},
        {"target directory missing", good, false,
         [](const TempDir& d) { fs::remove_all(d / "out"); }},
        {"target is a directory", good, false, [](const TempDir& d) {
             fs::remove(d / "out/p.pak");
             // The entry x keeps the directory non-empty, so neither a plain remove nor a rename
             // over it can succeed.
             fs::create_directories(d / "out/p.pak/x");
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "src", "queued");
        WriteFileBytes(dir / "out/p.pak", previous);
        PackPtr pack = LoadPackBytes(dir / "in", "p.pak", c.loaded);
        ASSERT_TRUE(pack->AddFile("q", (dir / "src").c_str()));
        // Runs after the load and AddFile have succeeded, so the failure can only show up in
        // SavePack.
        c.damage(dir);
        EXPECT_FALSE(pack->SavePack((dir / "out").c_str())) << c.what;
        if (c.targetStays) {
            EXPECT_EQ(ReadFileBytes(dir / "out/p.pak"), previous) << c.what;
        }
        EXPECT_FALSE(HasTemporaryFiles(dir)) << c.what;
        // The queued "q" must not slip into the index through a failed save; only "in" is counted.
        EXPECT_EQ(pack->GetFileCount(), 1u) << c.what;
    }
}

#if defined(__linux__)
// Linux only: a file size limit makes the writes of the new pack fail part-way.
TEST(DataPackWrite, FailedWriteReturnsFalseAndKeepsTheOldPack) {
    TempDir dir;
    const std::string previous = BuildPack({{"previous", kText}});
    WriteFileBytes(dir / "p.pak", previous);
    // Must stay above the 64 KiB limit after compression, or the write would succeed; hence bytes
    // that do not compress.
    WriteFileBytes(dir / "big", MakeBytes(256 * 1024, 5, false));
    PackPtr pack = NewPack("p.pak");
    ASSERT_TRUE(pack->AddFile("big", (dir / "big").c_str()));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that SavePack can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit unchanged, an unprivileged process may
    // raise it again.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because limit and handler apply to the whole process
    // and must be restored before an assertion can leave the test or write output to a file.
    bool ok = pack->SavePack(dir.str().c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFileBytes(dir / "p.pak"), previous);
    EXPECT_FALSE(HasTemporaryFiles(dir));
    ASSERT_TRUE(pack->SavePack(dir.str().c_str()));  // without the limit the same save works
    ASSERT_TRUE(pack->LoadPack(dir.str().c_str()));
    EXPECT_EQ(ReadPacked(pack.get(), "big"), MakeBytes(256 * 1024, 5, false));
}
#endif

TEST(DataPackWrite, CompressFile) {
    // The capacities follow size + size / 10 + 16 in whole numbers: 1 gives 1 + 0 + 16 = 17, and
    // 100 gives 100 + 10 + 16 = 126.
    struct Case {
        uint32_t size;
        uint32_t capacity;
    } cases[] = {{0, 16}, {1, 17}, {100, 126}, {1000000, 1100016}};
    for (const Case& c : cases) EXPECT_EQ(DPackCompressCapacity(c.size), c.capacity) << c.size;

    CDataPack pack;
    // Compresses once from a buffer that the DFileBuffer owns and once from bytes lent to it.
    // Either way the buffer must end up owning the new stream.
    for (bool owned : {true, false}) {
        std::string raw = MakeBytes(1000000, 6, false);  // incompressible: needs the headroom
        std::string copy = raw;
        DFileBuffer b;
        b.size = static_cast<uint32_t>(raw.size());
        if (owned) {
            b.data = static_cast<unsigned char*>(malloc(raw.size()));
            memcpy(b.data, raw.data(), raw.size());
        } else {
            // Points straight into raw, so a write through the lent pointer would show in the
            // comparison with copy.
            b.data = reinterpret_cast<unsigned char*>(&raw[0]);
            b.ownsData = false;
        }
        ASSERT_TRUE(pack.CompressFile(&b));
        EXPECT_TRUE(b.ownsData);
        EXPECT_EQ(raw, copy);  // lent bytes are left alone
        std::string stream(reinterpret_cast<char*>(b.data), b.packedSize);
        // uncompress takes the room available in this variable and returns the inflated length in
        // it.
        uLongf length = raw.size();
        std::string back(raw.size(), '\0');
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&back[0]), &length,
                             reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
                  Z_OK);
        EXPECT_EQ(back, raw);
    }
}
