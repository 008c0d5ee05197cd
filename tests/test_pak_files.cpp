// Reading files out of ready paks: reaching a pak, whole-file handles, failures and threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ZkPackage.h"
#include "datapack/CDataPack.h"
#include "pak/CPakFileHandle.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A game directory with the given paks, a set-up manager, and the named paks made ready.
class PakFiles : public ::testing::Test {
protected:
    PakFiles() : dir(true) {}

    // Paks left out of ready are still on disk and in the index, which is how tests get a pak that
    // is listed but not ready. A failed ASSERT here returns from Start only; the calling test
    // carries on.
    void Start(const std::vector<PakLayout>& paks, const std::vector<std::string>& ready) {
        ASSERT_TRUE(WritePakGame(dir.str(), paks));
        // The index is local to Start and gone when it returns, so the manager must not need it
        // after Setup.
        CPakIndexDataForInternal index;
        index.SetRootDir(dir.str().c_str());
        ASSERT_TRUE(index.Load("PXCategroy\\pak_index.dat"));
        ASSERT_TRUE(manager.Setup(&index));
        for (const std::string& name : ready)
            ASSERT_EQ(manager.AddDownloadedPak(pakDir().c_str(), name.c_str()), 0);
    }
    std::string pakDir() const { return PakDirOf(dir.str()); }
    std::string log() const { return ReadTodaysLog(dir.str()); }
    // The result of opening (and closing again) or dumping (and freeing) a file; a failure
    // hands nothing out.
    ZKPRESULT OpenResult(const char* name) {
        // Starting from null lets the failure branch check that no handle was handed out.
        void* handle = nullptr;
        ZKPRESULT r = manager.OpenFile(name, handle);
        if (r == ZKPRESULT_OK) {
            manager.CloseFile(static_cast<CPakFileHandle*>(handle));
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        return r;
    }
    ZKPRESULT DumpResult(const char* name) {
        void* block = nullptr;
        unsigned long size = 0;
        ZKPRESULT r = manager.DumpFile(name, block, size);
        if (r != ZKPRESULT_OK) {
            EXPECT_EQ(block, nullptr);
        }
        // The caller owns the dumped block and releases it with free. After a failure block is
        // null, which free accepts, so one call covers both outcomes.
        free(block);
        return r;
    }
    // The caller must close the handle. A failed open is reported here but does not stop the test,
    // so callers check for null before using the result.
    CPakFileHandle* Open(const char* name) {
        void* handle = nullptr;
        EXPECT_EQ(manager.OpenFile(name, handle), ZKPRESULT_OK) << name;
        return static_cast<CPakFileHandle*>(handle);
    }

    // Members are destroyed in reverse order, so dir has to stay declared before manager: the
    // manager then goes first, while its game directory object still exists.
    TempDir dir;
    CPakManager manager;
};

const std::string kHundred = MakeBytes(100, 7);

}  // namespace

TEST_F(PakFiles, ReadAtTheEndReturnsWhatIsLeftThenZero) {
    Start({{"a.pak", {{"data/h.bin", kHundred}}}}, {"a.pak"});
    CPakFileHandle* h = Open("data/h.bin");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(manager.GetFileLen(h), 100u);
    EXPECT_EQ(h->kind, CPakFileHandle::KIND_PACKED);
    char buffer[100];
    // From 95 only 5 of the 100 bytes remain, so a request for 10 returns 5, and the next one
    // returns 0 rather than an error.
    ASSERT_TRUE(manager.SeekFile(h, 95, ZKSEEKMODE_SET));
    EXPECT_EQ(manager.ReadFile(h, buffer, 10), 5);
    EXPECT_EQ(std::string(buffer, 5), kHundred.substr(95));
    EXPECT_EQ(manager.ReadFile(h, buffer, 10), 0);
    EXPECT_TRUE(manager.IsEofFile(h));

    // Ten back from the end is 90, and moving back also ends the eof state. The next seek goes 40
    // back from there to 50, and reading 20 bytes leaves the position at 70.
    ASSERT_TRUE(manager.SeekFile(h, -10, ZKSEEKMODE_END));
    EXPECT_EQ(manager.TellFile(h), 90u);
    EXPECT_FALSE(manager.IsEofFile(h));
    ASSERT_TRUE(manager.SeekFile(h, -40, ZKSEEKMODE_CUR));
    EXPECT_EQ(manager.ReadFile(h, buffer, 20), 20);
    EXPECT_EQ(std::string(buffer, 20), kHundred.substr(50, 20));
    // An origin outside the enum's known values is reported as success but does not move the
    // position, which stays at 70.
    ASSERT_TRUE(manager.SeekFile(h, 3, static_cast<ZKSEEKMODE>(7)));  // unknown origin
    EXPECT_EQ(manager.TellFile(h), 70u);
    EXPECT_EQ(manager.CloseFile(h), ZKPRESULT_OK);
}

// Decision: after a seek beyond the length a read copies nothing and returns 0.
TEST_F(PakFiles, SeekBeyondTheLengthCopiesNothing) {
    Start({{"a.pak", {{"h.bin", kHundred}}}}, {"a.pak"});
    CPakFileHandle* h = Open("h.bin");
    ASSERT_NE(h, nullptr);
    // The seek to 150 in a 100-byte file is accepted and TellFile reports it as is. Eof is
    // expected to be false here, unlike at exactly 100, so a loop that waits for eof alone would
    // not stop.
    ASSERT_TRUE(manager.SeekFile(h, 150, ZKSEEKMODE_SET));
    EXPECT_EQ(manager.TellFile(h), 150u);
    EXPECT_FALSE(manager.IsEofFile(h));
    // The '#' filling makes any byte copied by the read visible, even if the return value were
    // right.
    std::string buffer(16, '#');
    EXPECT_EQ(manager.ReadFile(h, &buffer[0], buffer.size()), 0);
    EXPECT_EQ(buffer, std::string(16, '#'));
    // Even a seek back to the start is refused from here and leaves the position at 150. Closing
    // still works, so the way to recover is to close the handle and open the file again.
    EXPECT_FALSE(manager.SeekFile(h, 0, ZKSEEKMODE_SET));  // later seeks fail
    EXPECT_EQ(manager.TellFile(h), 150u);
    EXPECT_EQ(manager.CloseFile(h), ZKPRESULT_OK);
}

TEST_F(PakFiles, EmptyAndOwnerlessHandles) {
    Start({}, {});
    char buffer[4];
    EXPECT_EQ(manager.ReadFile(nullptr, buffer, 4), -1);
    EXPECT_FALSE(manager.SeekFile(nullptr, 0, ZKSEEKMODE_SET));
    // The length and position calls return an unsigned type, so their failure value is -1
    // converted to unsigned long, the largest value it holds.
    EXPECT_EQ(manager.TellFile(nullptr), static_cast<unsigned long>(-1));
    EXPECT_TRUE(manager.IsEofFile(nullptr));
    EXPECT_EQ(manager.GetFileLen(nullptr), static_cast<unsigned long>(-1));
    EXPECT_EQ(manager.CloseFile(nullptr), ZKPRESULT_INVALIDARG);
    // The log is read after all six calls, and each must have left its own message exactly once.
    std::string text = log();
    for (const char* line : {"Error: Can't read file from pak. Handle is empty!",
                             "Error: Can't seek file from pak. Handle is empty!",
                             "Error: Can't tell file from pak. Handle is empty!",
                             "Error: Can't check eof with pak. Handle is empty!",
                             "Error: Can't get file len from pak. Handle is empty!",
                             "Error: Can't close file with pak. Handle is empty!"})
        EXPECT_EQ(CountOf(text, line), 1u) << line;

    // This handle was not opened by the manager. Its length of 4 is not enough to make it
    // readable: the read gives 0, not the -1 of a null handle, while closing it is refused just as
    // for null.
    CPakFileHandle ownerless;
    ownerless.length = 4;
    EXPECT_EQ(manager.ReadFile(&ownerless, buffer, 4), 0);
    EXPECT_FALSE(manager.SeekFile(&ownerless, 1, ZKSEEKMODE_SET));
    EXPECT_EQ(manager.CloseFile(&ownerless), ZKPRESULT_INVALIDARG);
}

TEST_F(PakFiles, DumpAndCheck) {
    Start({{"a.pak", {{"ui/a.ini", kHundred}, {"empty.txt", ""}}}}, {"a.pak"});
    EXPECT_TRUE(manager.CheckFile("ui/a.ini", FILETYPE_ANY));
    EXPECT_TRUE(manager.CheckFile("empty.txt", FILETYPE_PACKED));
    EXPECT_FALSE(manager.CheckFile("ui/a.ini", FILETYPE_DISK));
    // The content member is a reference, and for "" it binds to a temporary string. Brace
    // initialisation of this plain aggregate keeps that temporary alive as long as cases; giving
    // Case a constructor would end that and leave the reference dangling.
    struct Case {
        const char* name;
        const std::string& content;
    } cases[] = {{"ui/a.ini", kHundred}, {"empty.txt", ""}};
    for (const Case& c : cases) {
        void* block = nullptr;
        // The 99 shows whether DumpFile sets the size. For empty.txt it must become 0, and the
        // block must still be non-null, so callers can tell an empty file from a failure.
        unsigned long size = 99;
        ASSERT_EQ(manager.DumpFile(c.name, block, size), ZKPRESULT_OK) << c.name;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(block), size), c.content);
        free(block);
    }
}

TEST_F(PakFiles, FilesOfPaksNotReadyOrNotListedAreNotFound) {
    Start({{"ready.pak", {{"r.txt", "r"}}}, {"later.pak", {{"l.txt", "l"}}}}, {"ready.pak"});
    // The three names are a file of a listed pak that was not made ready, a file in no pak, and
    // the empty name. All three must look the same to the caller.
    for (const char* name : {"l.txt", "nowhere.txt", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(manager.CheckFile(name, FILETYPE_ANY));
        EXPECT_EQ(OpenResult(name), ZKPRESULT_NOTFOUND);
        EXPECT_EQ(DumpResult(name), ZKPRESULT_NOTFOUND);
    }
    // The file map is keyed by the normalised name.
    EXPECT_FALSE(manager.CheckFile("R.TXT", FILETYPE_ANY));
    EXPECT_TRUE(manager.CheckFile("r.txt", FILETYPE_ANY));
    // The counts are added up so that the test does not depend on which pack comes first. The
    // total of 1 is r.txt, so the lookups of l.txt did not load later.pak.
    EXPECT_EQ(manager.GetPack(0)->GetFileCount() + manager.GetPack(1)->GetFileCount(), 1u);
}

// The pak is found through the normalised name, the pack is asked for the name as spelled.
TEST_F(PakFiles, CaseMismatchInALoadedPakIsOpenFailed) {
    Start({{"a.pak", {{"dir/file.txt", "content"}}}}, {"a.pak"});
    // OPENFAILED rather than NOTFOUND shows that the pak was found and the failure came from the
    // pack's own lookup.
    EXPECT_EQ(OpenResult("DIR\\File.txt"), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(DumpResult("Dir/FILE.TXT"), ZKPRESULT_OPENFAILED);
    EXPECT_FALSE(manager.CheckFile("dir/FILE.txt", FILETYPE_ANY));
    EXPECT_EQ(OpenResult("dir/file.txt"), ZKPRESULT_OK);
    std::string text = log();
    // The messages keep the caller's spelling, and open and dump word theirs differently, so each
    // count covers one call. The failed CheckFile adds to neither.
    EXPECT_EQ(CountOf(text, "Error: Can't get file size from pak. DIR\\File.txt -- "), 1u);
    EXPECT_EQ(CountOf(text, "Error: Can't get file size from pak when dump. Dir/FILE.TXT -- "),
              1u);
}

TEST_F(PakFiles, FailedPakIsNeverTriedAgain) {
    std::vector<PakLayout> paks = {{"gone.pak", {{"g.txt", "g"}}}};
    // Start is not used here because it would write the pak file as well.
    WritePakIndex(dir.str(), IndexOf(paks));  // the index lists the pak, its file is not on disk
    CPakIndexDataForInternal index;
    index.SetRootDir(dir.str().c_str());
    ASSERT_TRUE(index.Load("PXCategroy\\pak_index.dat"));
    ASSERT_TRUE(manager.Setup(&index));
    // Adding the pak succeeds although its file is missing, and its state is 1. The absence only
    // shows at the first use, after which the state is -1.
    ASSERT_EQ(manager.AddDownloadedPak(pakDir().c_str(), "gone.pak"), 0);
    EXPECT_EQ(manager.GetPakState("gone.pak"), 1);

    EXPECT_EQ(OpenResult("g.txt"), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(DumpResult("g.txt"), ZKPRESULT_NOTFOUND);
    EXPECT_FALSE(manager.CheckFile("g.txt", FILETYPE_ANY));
    // A direct call to LoadPak must respect the failed mark too, not just the lookups by file name
    // above.
    manager.LoadPak(manager.GetRecord(0));
    EXPECT_TRUE(manager.GetRecord(0)->failed);
    EXPECT_EQ(manager.GetPakState("gone.pak"), -1);
    std::string text = log();
    EXPECT_EQ(CountOf(text, "Error: Can't load pak to package, Load failed! " + pakDir() +
                                "/gone.pak -- "),
              1u);
    EXPECT_EQ(CountOf(text, "LoadPack: "), 1u);  // the pack was asked to load once
}

TEST_F(PakFiles, DamagedStreamFailsOpenAndDump) {
    // The pak is not made ready yet, so the damage is in place before anything can read the pack.
    Start({{"a.pak", {{"z.bin", kHundred}}}}, {});
    std::string packPath = dir.str() + "/pak/a.pak";
    std::string bytes = ReadFileBytes(packPath);
    // Only the last 8 bytes are overwritten. The file is still found in the pack, so the results
    // are OPENFAILED and READFAILED rather than NOTFOUND, and open and dump report the same damage
    // with different codes.
    for (size_t i = bytes.size() - 8; i < bytes.size(); ++i) bytes[i] = '\x55';
    WriteFileBytes(packPath, bytes);
    ASSERT_EQ(manager.AddDownloadedPak(pakDir().c_str(), "a.pak"), 0);
    EXPECT_EQ(OpenResult("z.bin"), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(DumpResult("z.bin"), ZKPRESULT_READFAILED);
    std::string text = log();
    EXPECT_EQ(CountOf(text, "Error: Can't load file from pak when open. z.bin -- "), 1u);
    EXPECT_EQ(CountOf(text, "Error: Can't load file from pak when dump. z.bin -- "), 1u);
}

// A size its stream could never inflate to (about 1032:1 at most) fails as a damaged stream
// does, before memory for it is taken; the pack's other files are still served.
TEST_F(PakFiles, ClaimItsStreamCannotBackFailsOpenAndDump) {
    Start({{"a.pak", {{"z.bin", "tiny"}, {"zz.bin", kHundred}}}}, {});
    std::string packPath = dir.str() + "/pak/a.pak";
    std::string bytes = ReadFileBytes(packPath);
    // Four bytes replace four, so the pack keeps its length and nothing after them moves. At
    // 1032:1, 0xF0000000 bytes would need a stream of about 3.9 million bytes, far more than the
    // one that holds "tiny".
    bytes.replace(32 + 1 + 5, 4, Le32(0xF0000000u));  // z.bin's size: about 4 GiB
    WriteFileBytes(packPath, bytes);
    ASSERT_EQ(manager.AddDownloadedPak(pakDir().c_str(), "a.pak"), 0);
    EXPECT_EQ(OpenResult("z.bin"), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(DumpResult("z.bin"), ZKPRESULT_READFAILED);
    // One bad entry must not mark the whole pak as failed.
    EXPECT_EQ(DumpResult("zz.bin"), ZKPRESULT_OK);
    std::string text = log();
    EXPECT_EQ(CountOf(text, "Error: Can't load file from pak when open. z.bin -- "), 1u);
    EXPECT_EQ(CountOf(text, "Error: Can't load file from pak when dump. z.bin -- "), 1u);
}

// Setup reads no pak file; each pak's table is read when one of its files is first used.
TEST_F(PakFiles, PakTablesAreReadOnFirstUseOnly) {
    Start({{"a.pak", {{"a.txt", "a"}}}, {"b.pak", {{"b.txt", "b"}}}}, {"a.pak", "b.pak"});
    // DumpStatus writes the counters to the log, so it has to run before the log is read. All
    // zeros means that adding both paks opened no pack file.
    manager.DumpStatus();
    EXPECT_EQ(CountOf(log(), "\tOpen File Count:0\n\tClose File Count:0\n\tGet File Count:0\n"),
              1u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(manager.GetPack(i)->GetFileCount(), 0u);
    ASSERT_TRUE(manager.CheckFile("a.txt", FILETYPE_ANY));
    // Pack order is not assumed: a is looked up by name, and 1 - a is the other pack, which works
    // only while there are exactly two.
    int a = std::string(manager.GetPack(0)->GetName()) == "a.pak" ? 0 : 1;
    EXPECT_EQ(manager.GetPack(a)->GetFileCount(), 1u);
    EXPECT_EQ(manager.GetPack(1 - a)->GetFileCount(), 0u);
    EXPECT_TRUE(manager.GetRecord(a)->loaded);
    EXPECT_FALSE(manager.GetRecord(1 - a)->loaded);
}

TEST_F(PakFiles, ThreadsFirstReachingOnePakLoadItOnce) {
    Start({{"a.pak", {{"one.bin", kHundred}, {"two.bin", kHundred + kHundred}}}}, {"a.pak"});
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed. A thread whose open fails
    // leaves -1, which the check after the joins reports.
    std::vector<int> lengths(8, -1);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            void* handle = nullptr;
            // Odd threads read one.bin (100 bytes) and even ones two.bin (200 bytes), so different
            // files compete for the same first load.
            if (manager.OpenFile(t % 2 ? "one.bin" : "two.bin", handle) != ZKPRESULT_OK) return;
            lengths[t] = static_cast<int>(manager.GetFileLen(static_cast<CPakFileHandle*>(handle)));
            manager.CloseFile(static_cast<CPakFileHandle*>(handle));
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(lengths[t], t % 2 ? 100 : 200);
    manager.DumpStatus();
    // One load opens the pack file once; a second load would have closed and reopened it.
    EXPECT_EQ(CountOf(log(), "\tOpen File Count:1\n"), 1u) << log();
}

TEST_F(PakFiles, FilesOfDifferentPaksLoadInParallel) {
    Start({{"a.pak", {{"a.txt", "a"}}}, {"b.pak", {{"b.txt", "b"}}}}, {"a.pak", "b.pak"});
    PakRecord* a = manager.FindPakOfFile("a.txt");
    ASSERT_NE(a, nullptr);
    auto dump = [this](const char* name) {
        // The task keeps only the name pointer, so callers must pass strings that outlive it, such
        // as literals.
        return std::async(std::launch::async, [this, name] {
            void* block = nullptr;
            unsigned long size = 0;
            ZKPRESULT r = manager.DumpFile(name, block, size);
            free(block);
            return r;
        });
    };
    // The futures are declared outside the block on purpose. A future from std::async waits for
    // its task when destroyed, and the first task cannot finish while holdA is held. If the ASSERT
    // below returns early, holdA is released first and the futures are destroyed after it;
    // declared inside after the lock, they would wait forever.
    std::future<ZKPRESULT> first, second;
    {
        // While the first reader of pak a waits inside its load, pak b loads and serves.
        CMyLock holdA(a->pack->Lock());
        first = dump("a.txt");
        // The pause gives the first task time to reach the held lock. If it is slower than that
        // the checks still hold, but the two loads overlap less.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        second = dump("b.txt");
        // The 20 seconds only bound the wait, so that a pak b blocked by pak a fails the test
        // instead of hanging it.
        ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // A zero wait just polls: the first dump must still be blocked, or the lock held nothing
        // up and the test proved nothing.
        EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
    EXPECT_EQ(second.get(), ZKPRESULT_OK);
    EXPECT_EQ(first.get(), ZKPRESULT_OK);
}

TEST_F(PakFiles, ManyReadyPaksKeepOpenPackFilesWithinThePoolLimit) {
    std::vector<PakLayout> paks;
    // With 130 paks and a limit of 100, the last 30 first uses can only stay within the limit if
    // streams opened earlier are closed.
    for (int i = 0; i < 130; ++i) {
        std::string n = std::to_string(i);
        paks.push_back({"p" + n + ".pak", {{"f" + n + ".txt", "content " + n}}});
    }
    std::vector<std::string> names;
    for (const PakLayout& p : paks) names.push_back(p.name);
    Start(paks, names);
    std::string pakFiles = dir.str() + "/pak/";
    for (int i = 0; i < 130; ++i) {
        std::string n = std::to_string(i);
        CPakFileHandle* h = Open(("f" + n + ".txt").c_str());
        ASSERT_NE(h, nullptr);
        char buffer[32];
        int got = manager.ReadFile(h, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, got), "content " + n);
        EXPECT_EQ(manager.CloseFile(h), ZKPRESULT_OK);
        // Checking after every file catches a pool that goes over the limit for a while and
        // shrinks again before the end.
        EXPECT_LE(CountOpenFilesUnder(pakFiles), 100);
    }
    EXPECT_EQ(CountOpenFilesUnder(pakFiles), 100);  // the count sees the pooled streams
}

// More paks than the pool holds, read by 8 threads at once: binds meet a front still bound
// and let the pool grow, and the pool is back at 100 open streams once the reads are done.
TEST_F(PakFiles, ThreadsReadingMorePaksThanThePoolHoldsLeaveAHundredOpen) {
    const int kPaks = 220, kThreads = 8;
    const std::string kLong = MakeBytes(16 * 1024, 4);  // reads that hold their streams a while
    std::vector<PakLayout> paks;
    for (int i = 0; i < kPaks; ++i) {
        std::string n = std::to_string(i);
        paks.push_back({"p" + n + ".pak", {{"f" + n + ".txt", "content of pak " + n + kLong}}});
    }
    // Packs written whole (no save and sync for each of them).
    WritePakIndex(dir.str(), IndexOf(paks));
    for (const PakLayout& p : paks) WriteFileBytes(dir / ("pak/" + p.name), BuildPack(p.files));
    CPakIndexDataForInternal index;
    index.SetRootDir(dir.str().c_str());
    ASSERT_TRUE(index.Load("PXCategroy\\pak_index.dat"));
    ASSERT_TRUE(manager.Setup(&index));
    for (const PakLayout& p : paks)
        ASSERT_EQ(manager.AddDownloadedPak(pakDir().c_str(), p.name.c_str()), 0);
    // There is one counter for each thread, so the threads share no writable data here and the
    // expectations run on the main thread after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int k = 0; k < kPaks; ++k) {
                    // Threads start 27 paks apart, at 0, 27 and so on up to 189, and wrap round:
                    // thread 7 reaches pak 0 at k = 31. Each still reads all 220 paks once a
                    // round, but at any moment they tend to want different streams.
                    std::string n = std::to_string((k + t * 27) % kPaks);
                    void* block = nullptr;
                    unsigned long size = 0;
                    // The result is tested first, so a failed dump never builds a string from a
                    // null block.
                    if (manager.DumpFile(("f" + n + ".txt").c_str(), block, size) != ZKPRESULT_OK ||
                        std::string(static_cast<char*>(block), size) != "content of pak " + n + kLong)
                        ++wrong[t];
                    free(block);
                }
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    // The count is taken only after the joins, because the pool may hold more than 100 streams
    // while reads are running.
    EXPECT_EQ(CountOpenFilesUnder(dir.str() + "/pak/"), 100);
}
