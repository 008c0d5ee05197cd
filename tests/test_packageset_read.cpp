// Reading through package-set handles: the rules at the ends of files, ZKFRead's whole
// items, seeking, the one-block cache and reads from several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/CZkFileMainMgr.h"
#include "package/CZkPackage.h"
#include "package/PackageFormat.h"
#include "packageset/CZkFile.h"
#include "packageset/CZkPackedFileHandle.h"
#include "support/FileApiFixture.h"

namespace {

constexpr uint32_t kBig = 3000000;  // two blocks: 2,097,152 and 902,848 bytes

class PackageSetRead : public FileApiFixture {
protected:
    PackageSetRead() {
        Loose(2, "ten.txt", kTen);
        Package(1, "data/p", {{"ten.bin", kTen}, {"big.bin", big}, {"empty.bin", ""}});
        ZkPackagesOpen("data/p");
    }
    void* Open(const char* name) {
        void* handle = nullptr;
        EXPECT_EQ(ZkFOpen(name, handle), ZKPRESULT_OK) << name;
        return handle;
    }
    // The handle of a member of a package.
    static CZkPackedFileHandle* File(void* handle) {
        auto* file = static_cast<CZkFileHandle*>(CZkFileMainMgr::Get().ObjectOf(handle));
        EXPECT_EQ(file->kind, CZkFileHandle::KIND_PACKED);
        return static_cast<CZkPackedFileHandle*>(file);
    }

    const std::string kTen = "0123456789";
    std::string big = MakeBytes(kBig, 7);
};

TEST_F(PackageSetRead, ReadRulesAtTheEndsAndWholeItems) {
    struct Case {
        const char* name;
        int seekTo;
        unsigned long size, count;
        int result;
        unsigned long tellAfter;
        const char* bytes;  // what lands in the buffer
    } cases[] = {
        {"ten.txt", 4, 4, 2, 1, 10, "456789"},   // loose: what is left, in whole items
        {"ten.bin", 4, 4, 2, -1, 10, "456789"},  // packed: past the end fails, bytes copied stay
        {"ten.txt", 0, 4, 3, -1, 0, ""},         // more than the whole length: nothing read
        {"ten.bin", 0, 4, 3, -1, 0, ""},
        {"ten.txt", 0, 4, 2, 2, 8, "01234567"},
        {"ten.bin", 0, 3, 3, 3, 9, "012345678"},
        {"ten.txt", 8, 4, 1, 0, 10, "89"},       // a trailing part is consumed, not counted
        {"ten.txt", 0, 0, 5, 0, 0, ""},          // size 0 never divides
        {"ten.bin", 0, 0, 5, 0, 0, ""},
        {"ten.bin", 10, 1, 0, 0, 10, ""},
        {"empty.bin", 0, 1, 0, -1, 0, ""},       // no block at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.seekTo) + " " +
                     std::to_string(c.size) + "x" + std::to_string(c.count));
        void* handle = Open(c.name);
        ASSERT_TRUE(ZkFSeek(handle, c.seekTo, ZKSEEKMODE_SET));
        char buffer[32] = {0};
        EXPECT_EQ(ZKFRead(buffer, c.size, c.count, handle), c.result);
        EXPECT_EQ(ZkFTell(handle), c.tellAfter);
        EXPECT_STREQ(buffer, c.bytes);
        EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK);
    }
}

TEST_F(PackageSetRead, SeekTellAndEndTest) {
    void* loose = Open("ten.txt");
    void* packed = Open("ten.bin");
    EXPECT_EQ(ZkFGetLen(loose), 10u);
    EXPECT_EQ(ZkFGetLen(packed), 10u);
    // Loose files follow stdio: past the end is fine, the end flag waits for a read.
    EXPECT_TRUE(ZkFSeek(loose, 20, ZKSEEKMODE_SET));
    EXPECT_EQ(ZkFTell(loose), 20u);
    EXPECT_TRUE(ZkFSeek(loose, -2, ZKSEEKMODE_END));
    EXPECT_FALSE(ZkFIsEof(loose));
    char b[4];
    EXPECT_EQ(ZKFRead(b, 1, 4, loose), 2);
    EXPECT_TRUE(ZkFIsEof(loose));
    EXPECT_FALSE(ZkFSeek(loose, -1, ZKSEEKMODE_SET));
    // Packed files: the end test is position == length; only a position already beyond
    // the length refuses a seek.
    EXPECT_TRUE(ZkFSeek(packed, 0, ZKSEEKMODE_END));
    EXPECT_TRUE(ZkFIsEof(packed));
    EXPECT_TRUE(ZkFSeek(packed, -3, ZKSEEKMODE_CUR));
    EXPECT_EQ(ZkFTell(packed), 7u);
    EXPECT_FALSE(ZkFIsEof(packed));
    EXPECT_TRUE(ZkFSeek(packed, 10, ZKSEEKMODE_END));
    EXPECT_EQ(ZkFTell(packed), 20u);
    EXPECT_FALSE(ZkFSeek(packed, 0, ZKSEEKMODE_SET));
    EXPECT_EQ(ZKFRead(b, 1, 1, packed), -1);
    ZkFClose(loose);
    ZkFClose(packed);
    void* wrap = Open("ten.bin");
    EXPECT_TRUE(ZkFSeek(wrap, -1, ZKSEEKMODE_SET));  // wraps to a large position
    EXPECT_EQ(ZkFTell(wrap), 4294967295ul);
    ZkFClose(wrap);
}

TEST_F(PackageSetRead, ReadsAcrossBlocksAndAtTheEnd) {
    void* handle = Open("big.bin");
    std::string buffer(100, '\0');
    ASSERT_TRUE(ZkFSeek(handle, 2097100, ZKSEEKMODE_SET));
    EXPECT_EQ(ZKFRead(&buffer[0], 1, 100, handle), 100);  // 52 bytes of block 0, 48 of block 1
    EXPECT_EQ(buffer, big.substr(2097100, 100));
    EXPECT_EQ(File(handle)->blockCache.blockIndex, 1);
    ASSERT_TRUE(ZkFSeek(handle, 2999995, ZKSEEKMODE_SET));
    EXPECT_EQ(ZKFRead(&buffer[0], 1, 10, handle), -1);
    EXPECT_EQ(buffer.substr(0, 5), big.substr(2999995, 5));
    EXPECT_EQ(ZkFTell(handle), kBig);
    EXPECT_TRUE(ZkFIsEof(handle));
    ZkFClose(handle);
}

TEST_F(PackageSetRead, SequentialReadsInflateEachBlockOnce) {
    void* handle = Open("big.bin");
    CZkPackedFileHandle* file = File(handle);
    // A refilled cache gets a fresh copy of the block before the old one is freed, so a
    // new data pointer means a block was inflated.
    std::vector<const unsigned char*> seen;
    std::string all;
    std::string chunk(65536, '\0');
    for (uint32_t at = 0; at < kBig; at += static_cast<uint32_t>(chunk.size())) {
        unsigned long want = std::min<unsigned long>(chunk.size(), kBig - at);
        ASSERT_EQ(ZKFRead(&chunk[0], 1, want, handle), static_cast<int>(want));
        all.append(chunk, 0, want);
        if (seen.empty() || seen.back() != file->blockCache.data) seen.push_back(file->blockCache.data);
    }
    EXPECT_TRUE(all == big);
    EXPECT_EQ(seen.size(), 2u);
    // Going back inside the cached block inflates nothing.
    ASSERT_TRUE(ZkFSeek(handle, 2097152 + 5, ZKSEEKMODE_SET));
    ASSERT_EQ(ZKFRead(&chunk[0], 1, 10, handle), 10);
    EXPECT_EQ(file->blockCache.data, seen.back());
    ZkFClose(handle);
}

TEST_F(PackageSetRead, FailedBlockLeavesTheCacheUsable) {
    // Damage the second block's stream: its read fails, and the first block, still in the
    // cache, reads right afterwards.
    CZkFile probe;
    probe.Open("data/p");
    const PackageEntry* entry = probe.Package()->FindEntry("big.bin");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->blockCount, 2);
    BlockRecord second = entry->blocks[1];
    std::string data = ReadFileBytes(dir1 + "/data/p.zpd");
    for (uint32_t i = 0; i < 8; ++i) data[second.offset + second.storedSize - 1 - i] ^= 0x5A;
    WriteFileBytes(dir1 + "/data/p.zpd", data);

    void* handle = Open("big.bin");
    std::string buffer(10, '\0');
    ASSERT_EQ(ZKFRead(&buffer[0], 1, 10, handle), 10);
    ASSERT_TRUE(ZkFSeek(handle, 2097152 + 10, ZKSEEKMODE_SET));
    EXPECT_EQ(ZKFRead(&buffer[0], 1, 10, handle), -1);
    ASSERT_TRUE(ZkFSeek(handle, 20, ZKSEEKMODE_SET));
    ASSERT_EQ(ZKFRead(&buffer[0], 1, 10, handle), 10);
    EXPECT_EQ(buffer, big.substr(20, 10));
    ZkFClose(handle);
}

TEST_F(PackageSetRead, ThreadsReadTheirOwnHandlesExactly) {
    std::string loose = MakeBytes(700000, 11, false);
    std::string other = MakeBytes(2500000, 12);
    Loose(1, "loose.bin", loose);
    Package(2, "data/q", {{"other.bin", other}, {"small.bin", loose.substr(0, 5000)}});
    ZkPackagesOpen("data/q");
    struct Job {
        const char* name;
        const std::string* bytes;
    };
    std::string small = loose.substr(0, 5000);
    std::vector<Job> jobs = {{"loose.bin", &loose}, {"ten.txt", &kTen},       {"big.bin", &big},
                             {"big.bin", &big},     {"other.bin", &other},   {"small.bin", &small},
                             {"ten.bin", &kTen},    {"other.bin", &other}};
    std::vector<void*> handles;
    for (const Job& j : jobs) handles.push_back(Open(j.name));
    std::vector<std::string> got(jobs.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < jobs.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                ZkFSeek(handles[t], 0, ZKSEEKMODE_SET);
                std::string out;
                std::string chunk(1000 + 3337 * t, '\0');
                for (;;) {
                    unsigned long left = ZkFGetLen(handles[t]) - ZkFTell(handles[t]);
                    if (left == 0) break;
                    unsigned long want = std::min<unsigned long>(left, chunk.size());
                    if (ZKFRead(&chunk[0], 1, want, handles[t]) != static_cast<int>(want)) break;
                    out.append(chunk, 0, want);
                }
                got[t] = out;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < jobs.size(); ++t) {
        EXPECT_TRUE(got[t] == *jobs[t].bytes) << jobs[t].name << " on thread " << t;
        EXPECT_EQ(ZkFClose(handles[t]), ZKPRESULT_OK);
    }
}

}  // namespace
