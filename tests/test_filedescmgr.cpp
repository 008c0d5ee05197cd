// The pool of open pack-file streams: one descriptor per key, eviction of the idle front
// entry past 100 open streams, explicit closing and the counters of the status dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "pak/FileDescriptorMgr.h"
#include "support/DataPackBytes.h"
#include "support/TempDir.h"

namespace {

std::string StatusText(int open, int close, int get, int release) {
    return "FileDescriptorMgr.DumpStatus: \n\tOpen File Count:" + std::to_string(open) +
           "\n\tClose File Count:" + std::to_string(close) +
           "\n\tGet File Count:" + std::to_string(get) +
           "\n\tRelease File Count:" + std::to_string(release) + "\n -- ";
}

// The text of the newest status record in the day's log.
std::string LastStatus(FileDescriptorMgr& mgr, const TempDir& dir) {
    mgr.DumpStatus();
    std::string log = ReadTodaysLog(dir.str());
    size_t at = log.rfind("FileDescriptorMgr.DumpStatus");
    if (at == std::string::npos) return "";
    size_t end = log.find(" -- ", at);
    return end == std::string::npos ? log.substr(at) : log.substr(at, end + 4 - at);
}

std::vector<std::string> MakeFiles(const TempDir& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir / ("p" + std::to_string(i) + ".pak"));
        WriteFileBytes(paths.back(), "x");
    }
    return paths;
}

}  // namespace

TEST(FileDescriptorMgr, NewManagerDumpsFourZeros) {
    TempDir dir(true);
    FileDescriptorMgr mgr;
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(0, 0, 0, 0));
}

TEST(FileDescriptorMgr, SameKeyTwiceSharesOneStream) {
    TempDir dir(true);
    std::vector<std::string> paths = MakeFiles(dir, 1);
    FileDescriptorMgr mgr;
    FileDesc* a = mgr.BindReadFileDesc(paths[0].c_str(), 7);
    FileDesc* b = mgr.BindReadFileDesc(paths[0].c_str(), 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->useCount, 2);
    EXPECT_NE(mgr.GetDescReader(a), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    mgr.UnbindReadFileDesc(a);
    EXPECT_EQ(a->useCount, 1);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(1, 0, 2, 1));
}

TEST(FileDescriptorMgr, HundredAndFirstKeyEvictsTheFrontOnlyWhenIdle) {
    for (bool frontInUse : {false, true}) {
        TempDir dir(true);
        std::vector<std::string> paths = MakeFiles(dir, 101);
        FileDescriptorMgr mgr;
        std::vector<FileDesc*> descs;
        for (int i = 0; i < 101; ++i) {
            descs.push_back(mgr.BindReadFileDesc(paths[i].c_str(), 1000 + i));
            ASSERT_NE(descs.back(), nullptr);
            if (i > 0 || !frontInUse) mgr.UnbindReadFileDesc(descs.back());
        }
        if (frontInUse) {
            // Nothing is closed; the queue grows past the limit.
            EXPECT_NE(mgr.GetDescReader(descs[0]), nullptr);
            EXPECT_EQ(CountOpenFilesUnder(dir.str()), 101);
            EXPECT_EQ(LastStatus(mgr, dir), StatusText(101, 0, 101, 100));
            continue;
        }
        EXPECT_EQ(mgr.GetDescReader(descs[0]), nullptr);
        EXPECT_NE(mgr.GetDescReader(descs[1]), nullptr);
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 100);
        EXPECT_EQ(LastStatus(mgr, dir), StatusText(101, 1, 101, 101));

        FileDesc* again = mgr.BindReadFileDesc(paths[0].c_str(), 1000);
        EXPECT_EQ(again, descs[0]);  // the descriptor is reused
        EXPECT_NE(mgr.GetDescReader(again), nullptr);
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 100);  // the idle second key made room
        EXPECT_EQ(LastStatus(mgr, dir), StatusText(102, 2, 102, 101));
    }
}

TEST(FileDescriptorMgr, MissingPathLogsAndCountsOnlyTheGet) {
    TempDir dir(true);
    FileDescriptorMgr mgr;
    std::string missing = dir / "none.pak";
    EXPECT_EQ(mgr.BindReadFileDesc(missing.c_str(), 5), nullptr);
    std::string log = ReadTodaysLog(dir.str());
    EXPECT_NE(log.find("BindReadFileDesc: " + missing + ". fopen failed! -- "), std::string::npos);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(0, 0, 1, 0));
}

TEST(FileDescriptorMgr, CloseFileDescAndNullDescriptors) {
    TempDir dir(true);
    std::vector<std::string> paths = MakeFiles(dir, 1);
    FileDescriptorMgr mgr;
    mgr.CloseFileDesc(99);  // never bound: nothing happens
    mgr.UnbindReadFileDesc(nullptr);
    EXPECT_EQ(mgr.GetDescReader(nullptr), nullptr);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(0, 0, 0, 0));

    FileDesc* d = mgr.BindReadFileDesc(paths[0].c_str(), 3);
    ASSERT_NE(d, nullptr);
    mgr.UnbindReadFileDesc(d);
    mgr.CloseFileDesc(3);  // idle: closed at once
    EXPECT_EQ(mgr.GetDescReader(d), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
    EXPECT_EQ(mgr.BindReadFileDesc(paths[0].c_str(), 3), d);  // opened again, reused
    EXPECT_EQ(d->useCount, 1);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(2, 0, 2, 1));
}

// A host reading through the interface gets a stdio stream of the descriptor's file: the
// same one until the file is closed, which closes it too.
TEST(FileDescriptorMgr, GetDescFileHandsAStreamOfTheBoundFile) {
    TempDir dir(true);
    std::vector<std::string> paths = MakeFiles(dir, 1);
    FileDescriptorMgr mgr;
    EXPECT_EQ(mgr.GetDescFile(nullptr), nullptr);
    FileDesc* d = mgr.BindReadFileDesc(paths[0].c_str(), 5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    FILE* stream = mgr.GetDescFile(d);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(mgr.GetDescFile(d), stream);
    char byte = 0;
    EXPECT_EQ(zkplat::FileRead(&byte, 1, 1, stream), 1u);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 2);
    mgr.UnbindReadFileDesc(d);
    mgr.CloseFileDesc(5);
    EXPECT_EQ(mgr.GetDescFile(d), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

// A close that meets a read in flight leaves the reader its stream; the next bind gets a
// stream of its own, and the reader's unbind closes the old one.
TEST(FileDescriptorMgr, CloseOfABoundStreamWaitsForItsLastUnbind) {
    TempDir dir(true);
    std::vector<std::string> paths = MakeFiles(dir, 1);
    FileDescriptorMgr mgr;
    FileDesc* reading = mgr.BindReadFileDesc(paths[0].c_str(), 3);
    ASSERT_NE(reading, nullptr);
    zkplat::ReadOnlyFile* held = mgr.GetDescReader(reading);
    for (bool byPath : {true, false}) {
        SCOPED_TRACE(byPath ? "closed by path" : "closed by key");
        if (byPath)
            mgr.CloseFileDesc(paths[0].c_str(), 3);
        else
            mgr.CloseFileDesc(3);
        char byte = 0;
        EXPECT_EQ(mgr.GetDescReader(reading), held);
        EXPECT_EQ(held->ReadAt(&byte, 1, 0), 1u);
        EXPECT_EQ(byte, 'x');
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    }
    FileDesc* next = mgr.BindReadFileDesc(paths[0].c_str(), 3);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, reading);
    EXPECT_EQ(next->useCount, 1);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 2);
    mgr.UnbindReadFileDesc(reading);
    EXPECT_EQ(mgr.GetDescReader(reading), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 1);
    mgr.UnbindReadFileDesc(next);
    EXPECT_EQ(mgr.BindReadFileDesc(paths[0].c_str(), 3), next);  // still open
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(2, 0, 3, 2));
}

// Keys are 31-bit hashes, so two pack paths can share one: each path gets its own stream, from
// a bind through the pool's lock, from the recent-stream shortcut and after a close.
TEST(FileDescriptorMgr, PathsSharingAKeyNeverShareAStream) {
    TempDir dir(true);
    const std::string first = dir / "first.pak", second = dir / "second.pak";
    WriteFileBytes(first, "1");
    WriteFileBytes(second, "2");
    FileDescriptorMgr mgr;
    auto readThrough = [&](const std::string& path) {
        FileDesc* d = mgr.BindReadFileDesc(path.c_str(), 42);
        char byte = 0;
        if (!d || mgr.GetDescReader(d)->ReadAt(&byte, 1, 0) != 1) byte = '?';
        mgr.UnbindReadFileDesc(d);
        return byte;
    };
    // The key's recent slot holds the descriptor opened last, so binds of the other path
    // meet it there.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(readThrough(first), '1');
        EXPECT_EQ(readThrough(second), '2');
        EXPECT_EQ(readThrough(second), '2');
        EXPECT_EQ(readThrough(first), '1');
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 2);
        if (round == 0) mgr.CloseFileDesc(first.c_str(), 42);  // closes only its own path
        if (round == 1) mgr.CloseFileDesc(42);                 // closes both
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), round == 2 ? 2 : round == 0 ? 1 : 0);
    }
    FileDesc* a = mgr.BindReadFileDesc(first.c_str(), 42);
    FileDesc* b = mgr.BindReadFileDesc(second.c_str(), 42);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->useCount, 1);
    EXPECT_EQ(b->useCount, 1);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(5, 0, 14, 12));
}

// The front of the queue still bound lets the queue grow past 100; once the front is idle
// again the pool closes idle streams from the front until 100 are open. Each case binds
// 110 keys, keeps the listed ones bound, then unbinds them in the order given.
TEST(FileDescriptorMgr, PoolShrinksToTheLimitOnceTheFrontIsUnbound) {
    struct Case {
        const char* what;
        std::vector<int> held;      // unbound in this order
        std::vector<int> openAfter;  // streams open after each of those unbinds
    } cases[] = {
        {"the front held", {0}, {100}},
        {"the two first held, the front unbound first", {0, 1}, {109, 100}},
        {"the two first held, the second unbound first", {1, 0}, {110, 100}},
        {"the front and a later key held", {0, 50}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        std::vector<std::string> paths = MakeFiles(dir, 110);
        FileDescriptorMgr mgr;
        std::vector<FileDesc*> descs;
        for (int i = 0; i < 110; ++i) {
            descs.push_back(mgr.BindReadFileDesc(paths[i].c_str(), 1000 + i));
            ASSERT_NE(descs.back(), nullptr);
            if (std::find(c.held.begin(), c.held.end(), i) == c.held.end())
                mgr.UnbindReadFileDesc(descs.back());
        }
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 110);  // nothing closed at bind time
        for (size_t k = 0; k < c.held.size(); ++k) {
            mgr.UnbindReadFileDesc(descs[c.held[k]]);
            EXPECT_EQ(CountOpenFilesUnder(dir.str()), c.openAfter[k]) << "after unbinding " << c.held[k];
        }
        // The newest streams are the ones kept.
        for (int i = 10; i < 110; ++i) EXPECT_NE(mgr.GetDescReader(descs[i]), nullptr) << i;
        EXPECT_EQ(LastStatus(mgr, dir), StatusText(110, 10, 110, 110));
    }
}

TEST(FileDescriptorMgr, DestructorClosesEveryStream) {
    TempDir dir;
    std::vector<std::string> paths = MakeFiles(dir, 3);
    auto mgr = std::make_unique<FileDescriptorMgr>();
    for (int i = 0; i < 3; ++i) ASSERT_NE(mgr->BindReadFileDesc(paths[i].c_str(), i + 1), nullptr);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 3);
    mgr.reset();
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
}

TEST(FileDescriptorMgr, ThreadsBindingPastTheLimitNeverLoseAStreamInUse) {
    // 8 threads, pairs of them sharing 20 keys, 160 keys in all: evictions run all the time
    // while other threads bind, read and unbind; a bound stream stays open and readable.
    TempDir dir(true);
    const int kThreads = 8, kKeysEach = 20, kRounds = 150;
    std::vector<std::string> paths = MakeFiles(dir, kThreads / 2 * kKeysEach);
    FileDescriptorMgr mgr;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                for (int k = 0; k < kKeysEach; ++k) {
                    int index = t / 2 * kKeysEach + k;
                    FileDesc* d = mgr.BindReadFileDesc(paths[index].c_str(), 500 + index);
                    char byte = 0;
                    zkplat::ReadOnlyFile* file = mgr.GetDescReader(d);
                    if (!file || file->ReadAt(&byte, 1, 0) != 1 || byte != 'x') ++failures[t];
                    mgr.UnbindReadFileDesc(d);
                }
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    std::string status = LastStatus(mgr, dir);
    std::string calls = std::to_string(kThreads * kRounds * kKeysEach);
    EXPECT_NE(status.find("\tGet File Count:" + calls + "\n\tRelease File Count:" + calls + "\n"),
              std::string::npos)
        << status;
    EXPECT_LE(CountOpenFilesUnder(dir.str()), 100);
}
