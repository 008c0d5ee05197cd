// Thread stress: 16 threads for a bounded time mix opens, reads, seeks, closes, dumps and
// existence checks over loose files, a package, data-pack paks and a sibling archive, and
// check every byte they get. Run under ThreadSanitizer by `scripts/test.sh --sanitize`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/FileApiFixture.h"
#include "support/PakGame.h"

namespace {

// Runs random file operations from many threads against files whose contents are known in advance
// and compares the results with those contents. SetUp places the files in the different stores and
// records each name with its bytes in `files`; the threads start afterwards and only read that
// list, so it needs no lock. Each thread repeatedly picks an entry and dumps it, checks its
// existence or reads it through a handle of its own. Within the test itself only the two atomic
// counters are written by more than one thread, and a failure in one thread makes the others stop
// after their current operation.
struct Expected {
    std::string name;
    std::string bytes;
};

class StressThreads : public FileApiFixture {
protected:
    void SetUp() override {
        const std::string big = MakeBytes(2097152 + 5000, 11);  // two blocks
        Members loose = {{"loose/a.txt", "loose file"},
                         {"loose/b.bin", MakeBytes(150000, 12, false)},
                         {"loose/empty", ""}};
        for (const auto& m : loose) Loose(2, m.first, m.second);
        Members packed = {{"pk/big.bin", big},
                          {"pk/small.ini", "[s]\nv=1\n"},
                          {"pk/c.dat", MakeBytes(70000, 13, false)}};
        Package(1, "pack", packed);
        ASSERT_EQ(ZkPackagesOpen("pack"), ZKPRESULT_OK);
        Members archived = {{"wdf/x.wav", MakeBytes(40000, 14, false)}, {"wdf/y.txt", "sibling"}};
        Archive(1, "arc.wdf", archived);
        ASSERT_EQ(ZkPackagesOpen("arc.wdf"), ZKPRESULT_OK);
        const std::string game = root / "game";
        std::vector<PakLayout> paks = {
            {"a01.pak", {{"pak/one.bin", MakeBytes(90000, 15, false)}, {"pak/two.txt", "two"}}},
            {"a02.pak", {{"pak/three.bin", MakeBytes(30000, 16)}}}};
        ASSERT_TRUE(WritePakGame(game, paks));
        // Must be written before SetupPakManager runs; both paks are named here so that their
        // members can be opened.
        WriteFileBytes(game + "/pak/localdownloadlist.dat", "a01.pak[1]\na02.pak[2]\n");
        ASSERT_TRUE(SetupPakManager(game.c_str()));

        // The names do not overlap between stores, so each one has a single correct content
        // whichever store is searched first.
        for (const Members* set : {&loose, &packed, &archived})
            for (const auto& m : *set) files.push_back({m.first, m.second});
        for (const PakLayout& pak : paks)
            for (const PackFile& f : pak.files) files.push_back({f.name, f.content});
    }

    std::vector<Expected> files;
};

// Reads the file through one handle in random pieces, seeking around; false on the first
// byte or position that differs.
bool ReadAround(const Expected& file, std::mt19937& rng, std::string& why) {
    void* handle = nullptr;
    if (ZkFOpen(file.name.c_str(), handle) != ZKPRESULT_OK) {
        why = "open";
        return false;
    }
    const unsigned long length = file.bytes.size();
    bool ok = ZkFGetLen(handle) == length;
    std::vector<char> buffer(70000);
    for (int step = 0; ok && step < 6; ++step) {
        // The modulus is length + 1 so that the end itself is a valid target: a length of 10 gives
        // positions 0 to 10.
        unsigned long position = length ? rng() % (length + 1) : 0;
        switch (rng() % 3) {
        case 0: ok = ZkFSeek(handle, static_cast<int>(position), ZKSEEKMODE_SET); break;
        case 1:
            // The offset from the end is zero or negative: position 3 in a file of 10 bytes gives
            // -7.
            ok = ZkFSeek(handle, static_cast<int>(position) - static_cast<int>(length),
                         ZKSEEKMODE_END);
            break;
        default:
            // The offset is relative to where the previous step left the handle: at 8 with target
            // 3 it is -5.
            ok = ZkFSeek(handle, static_cast<int>(position) - static_cast<int>(ZkFTell(handle)),
                         ZKSEEKMODE_CUR);
        }
        if (!ok || ZkFTell(handle) != position) {
            why = "seek to " + std::to_string(position);
            ok = false;
            break;
        }
        // Every store serves a request within the file exactly.
        unsigned long want = std::min<unsigned long>(length - position, 1 + rng() % buffer.size());
        // Zero only when the seek landed on the end, which for an empty file is every step; the
        // seek has then been checked and there is nothing to read.
        if (want == 0) continue;
        int got = ZKFRead(buffer.data(), 1, want, handle);
        // The count is tested first, so the buffer is compared only when the read filled all
        // `want` bytes of it.
        ok = got == static_cast<int>(want) &&
             file.bytes.compare(position, want, buffer.data(), want) == 0 &&
             ZkFTell(handle) == position + want;
        if (!ok) why = "read at " + std::to_string(position);
    }
    // The close stands before `ok` in the condition so that the handle is released after a failure
    // too, while the earlier reason in `why` is kept.
    if (ZkFClose(handle) != ZKPRESULT_OK && ok) {
        why = "close";
        ok = false;
    }
    return ok;
}

bool DumpWhole(const Expected& file) {
    void* buffer = nullptr;
    unsigned long size = 0;
    if (ZkFDump(file.name.c_str(), buffer, size) != ZKPRESULT_OK) return false;
    // The result is stored before ZkFUndump because the comparison needs the buffer, which is then
    // released on a mismatch as well.
    bool same = size == file.bytes.size() && file.bytes.compare(0, size, static_cast<char*>(buffer), size) == 0;
    ZkFUndump(buffer);
    return same;
}

}  // namespace

TEST_F(StressThreads, SixteenThreadsMixEveryStoreAndCheckEveryByte) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<unsigned long> checked{0};
    std::atomic<unsigned> failures{0};
    // One slot per thread, sized before any thread starts, so no two threads write the same
    // string.
    std::vector<std::string> firstFailure(16);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 16; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            // A generator per thread avoids sharing its state, and the fixed seeds 1000 to 1015
            // repeat the same choices in each run, though not the same interleaving.
            std::mt19937 rng(1000 + t);
            while (std::chrono::steady_clock::now() < deadline && failures == 0) {
                const Expected& file = files[rng() % files.size()];
                std::string why;
                bool ok;
                // Values 2 and 3 both fall to the default, so about half of the operations are
                // seeking reads.
                switch (rng() % 4) {
                case 0:
                    ok = DumpWhole(file);
                    why = "dump";
                    break;
                case 1:
                    ok = ZkFCheck(file.name.c_str(), FILETYPE_ANY) &&
                         !ZkFCheck((file.name + ".missing").c_str(), FILETYPE_ANY);
                    why = "check";
                    break;
                default: ok = ReadAround(file, rng, why);
                }
                if (ok) {
                    ++checked;
                } else if (failures++ == 0) {
                    firstFailure[t] = file.name + ": " + why;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const std::string& f : firstFailure) EXPECT_EQ(f, "");
    EXPECT_EQ(failures.load(), 0u);
    // Guards against a pass in which the threads did almost no work before the deadline.
    EXPECT_GT(checked.load(), 16u);
    RecordProperty("operations checked", static_cast<int>(checked.load()));
    printf("stress operations checked: %lu\n", checked.load());
}
