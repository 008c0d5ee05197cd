// The pool of open pack-file streams: one descriptor per key, eviction of the idle front
// entry past 100 open streams, explicit closing and the counters of the status dump.
#include <gtest/gtest.h>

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
    EXPECT_NE(mgr.GetDescFile(a), nullptr);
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
            EXPECT_NE(mgr.GetDescFile(descs[0]), nullptr);
            EXPECT_EQ(CountOpenFilesUnder(dir.str()), 101);
            EXPECT_EQ(LastStatus(mgr, dir), StatusText(101, 0, 101, 100));
            continue;
        }
        EXPECT_EQ(mgr.GetDescFile(descs[0]), nullptr);
        EXPECT_NE(mgr.GetDescFile(descs[1]), nullptr);
        EXPECT_EQ(CountOpenFilesUnder(dir.str()), 100);
        EXPECT_EQ(LastStatus(mgr, dir), StatusText(101, 1, 101, 101));

        FileDesc* again = mgr.BindReadFileDesc(paths[0].c_str(), 1000);
        EXPECT_EQ(again, descs[0]);  // the descriptor is reused
        EXPECT_NE(mgr.GetDescFile(again), nullptr);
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
    EXPECT_EQ(mgr.GetDescFile(nullptr), nullptr);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(0, 0, 0, 0));

    FileDesc* d = mgr.BindReadFileDesc(paths[0].c_str(), 3);
    ASSERT_NE(d, nullptr);
    mgr.CloseFileDesc(3);  // closes whatever the use count
    EXPECT_EQ(mgr.GetDescFile(d), nullptr);
    EXPECT_EQ(d->useCount, 1);
    EXPECT_EQ(CountOpenFilesUnder(dir.str()), 0);
    EXPECT_EQ(mgr.BindReadFileDesc(paths[0].c_str(), 3), d);
    EXPECT_EQ(d->useCount, 1);
    EXPECT_EQ(LastStatus(mgr, dir), StatusText(2, 0, 2, 0));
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
                    FILE* stream = mgr.GetDescFile(d);
                    if (!stream || zkplat::FileReadAt(stream, &byte, 1, 0) != 1 || byte != 'x') ++failures[t];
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
