// The exported file API over all stores: routing, the handle registry, the sibling's
// results and blocks, shutdown and initialising again.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/CZkFileMainMgr.h"
#include "api/HandleSlots.h"
#include "common/platform.h"
#include "package/PackageFormat.h"
#include "support/FileApiFixture.h"

namespace {

const unsigned long kFail = static_cast<unsigned long>(-1);

// The real sibling beside the tests, held open to read its counters.
class SiblingCounters {
public:
    SiblingCounters() : m_library(zkplat::LibraryLoad(ZK_SIBLING_FILE)) {
        m_counter = reinterpret_cast<long (*)(const char*)>(
            zkplat::LibrarySymbol(m_library, "ZkWdfCounter"));
    }
    ~SiblingCounters() { zkplat::LibraryFree(m_library); }
    long operator()(const char* what) const { return m_counter ? m_counter(what) : -2; }

private:
    void* m_library;
    long (*m_counter)(const char*) = nullptr;
};

class FileApi : public FileApiFixture {
protected:
    FileApi() {
        Loose(2, "ui/a.ini", "loose-file");
        Package(1, "data/p", {{"maps/m.bin", "packed-one"}});
        Archive(2, "sound.wdf", {{"snd/a.wav", "0123456789"}, {"snd/b.wav", "bee"}});
        ZkPackagesOpen("data/p");
        ZkPackagesOpen("sound.wdf");
    }
    void* Open(const char* name) {
        void* handle = nullptr;
        EXPECT_EQ(ZkFOpen(name, handle), ZKPRESULT_OK) << name;
        return handle;
    }
    // Every file call answers as for a handle this library never made.
    static void ExpectUnregistered(void* handle, const char* what) {
        SCOPED_TRACE(what);
        char b[4];
        EXPECT_EQ(ZKFRead(b, 1, 1, handle), -1);
        EXPECT_EQ(ZkFTell(handle), kFail);
        EXPECT_EQ(ZkFGetLen(handle), kFail);
        EXPECT_FALSE(ZkFSeek(handle, 0, ZKSEEKMODE_SET));
        EXPECT_FALSE(ZkFIsEof(handle));
        EXPECT_EQ(ZkFClose(handle), ZKPRESULT_NOTOPEN);
    }
};

TEST_F(FileApi, HandlesNeverMadeHereReachNoStore) {
    int local = 0;
    ExpectUnregistered(&local, "address of a local");
    ExpectUnregistered(nullptr, "null");
}

TEST_F(FileApi, EachStoreServesItsFiles) {
    EXPECT_EQ(OpenAndRead("UI/A.INI"), "loose-file");
    EXPECT_EQ(OpenAndRead("maps\\m.bin"), "packed-one");
    EXPECT_EQ(OpenAndRead("snd/a.wav"), "0123456789");
    for (const char* name : {"ui/a.ini", "maps/m.bin", "snd/a.wav"})
        EXPECT_TRUE(ZkFCheck(name, FILETYPE_ANY)) << name;
    EXPECT_FALSE(ZkFCheck("snd/a.wav", FILETYPE_DISK));
    EXPECT_FALSE(ZkFCheck("nothing", FILETYPE_ANY));
    EXPECT_FALSE(ZkFCheck(nullptr, FILETYPE_ANY));
    void* handle = this;
    EXPECT_EQ(ZkFOpen(nullptr, handle), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(ZkFOpen("nothing", handle), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(FileApi, AnOpenThatFailsInThePackageSetIsAskedOfTheNextStores) {
    // A directory under the second base directory has the sibling member's name: the
    // package set cannot open it (ZKPRESULT_OPENFAILED) and passes the request on, so the
    // sibling answers it; the load finds no file on disk there and asks on too. The check
    // on disk asks only whether the path is there.
    std::filesystem::create_directories(Base(2) + "/snd/b.wav");
    EXPECT_EQ(OpenAndRead("snd/b.wav"), "bee");
    ExpectDump("snd/b.wav", "bee");
    EXPECT_TRUE(ZkFCheck("snd/b.wav", FILETYPE_DISK));
}

TEST_F(FileApi, SiblingHandlesReadInBytesDividedIntoItems) {
    void* handle = Open("snd/a.wav");
    EXPECT_EQ(ZkFGetLen(handle), 10u);
    char buffer[16] = {0};
    EXPECT_EQ(ZKFRead(buffer, 4, 3, handle), 2);  // the sibling gives 10 of 12 bytes
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_TRUE(ZkFIsEof(handle));
    EXPECT_TRUE(ZkFSeek(handle, -4, ZKSEEKMODE_END));
    EXPECT_EQ(ZkFTell(handle), 6u);
    EXPECT_FALSE(ZkFIsEof(handle));
    EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK);
}

TEST_F(FileApi, CloseTwice) {
    for (const char* name : {"ui/a.ini", "maps/m.bin", "snd/a.wav"}) {
        void* handle = Open(name);
        EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK) << name;
        EXPECT_EQ(ZkFClose(handle), ZKPRESULT_NOTOPEN) << name;
    }
}

TEST_F(FileApi, ThreadsSeeAHandleClosedRightAfterTheirReads) {
    // A thread's reads look the handle up once; a close, on this thread or another, is
    // seen by the next call.
    for (const char* name : {"ui/a.ini", "maps/m.bin", "snd/a.wav"}) {
        void* handle = Open(name);
        char b[2];
        EXPECT_EQ(ZKFRead(b, 1, 1, handle), 1) << name;
        EXPECT_EQ(ZKFRead(b, 1, 1, handle), 1) << name;
        std::thread([handle] { EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK); }).join();
        ExpectUnregistered(handle, name);
        void* same = Open(name);
        EXPECT_EQ(ZKFRead(b, 1, 2, same), 2) << name;
        EXPECT_EQ(ZkFClose(same), ZKPRESULT_OK) << name;
        ExpectUnregistered(same, name);
    }
}

bool IsSlotValue(void* handle) { return HandleSlots<int>::IsSlotValue(handle); }

TEST_F(FileApi, TheLibrarysHandleValuesAreNoAddresses) {
    for (const char* name : {"ui/a.ini", "maps/m.bin"}) {
        void* handle = Open(name);
        EXPECT_TRUE(IsSlotValue(handle)) << name;
        void* object = CZkFileMainMgr::Get().ObjectOf(handle);
        EXPECT_NE(object, nullptr) << name;
        EXPECT_NE(object, handle) << name;
        EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK) << name;
        EXPECT_EQ(CZkFileMainMgr::Get().ObjectOf(handle), nullptr) << name;
    }
    // The sibling's handle is its own pointer, which no slot value can equal.
    void* sibling = Open("snd/a.wav");
    EXPECT_FALSE(IsSlotValue(sibling));
    EXPECT_EQ(CZkFileMainMgr::Get().ObjectOf(sibling), nullptr);
    EXPECT_EQ(ZkFGetLen(sibling), 10u);
    EXPECT_EQ(ZkFClose(sibling), ZKPRESULT_OK);
}

TEST_F(FileApi, AClosedValueNeverActsOnTheHandleThatTookItsPlace) {
    // The next open mostly gets the closed handle's memory; its value is a new one, and the
    // old value (a double close, a read after the close) answers as never made here.
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {{"ui/a.ini", "loose-file"}, {"maps/m.bin", "packed-one"}};
    for (const Case& c : cases) {
        void* stale = Open(c.name);
        EXPECT_EQ(ZkFClose(stale), ZKPRESULT_OK);
        void* fresh = Open(c.name);
        EXPECT_NE(fresh, stale) << c.name;
        ExpectUnregistered(stale, c.name);
        EXPECT_EQ(ReadRest(fresh), c.bytes);
        EXPECT_EQ(ZkFClose(fresh), ZKPRESULT_OK) << c.name;
    }
}

TEST_F(FileApi, StaleCallsOnOneThreadNeverTouchTheHandlesOfOthers) {
    // A faulty host: one thread reads and closes its handles twice while others open, read
    // and close theirs. Every byte the others read is right, and every stale call fails.
    std::atomic<bool> stop{false};
    std::atomic<int> wrongBytes{0}, staleAnswers{0};
    auto readWhole = [&](const char* name, const std::string& bytes) {
        void* handle = nullptr;
        if (ZkFOpen(name, handle) != ZKPRESULT_OK) return ++wrongBytes, void();
        std::string got(bytes.size(), '\0');
        if (ZKFRead(&got[0], 1, static_cast<unsigned long>(got.size()), handle) != static_cast<int>(got.size()) ||
            got != bytes)
            ++wrongBytes;
        if (ZkFClose(handle) != ZKPRESULT_OK) ++wrongBytes;
    };
    std::thread faulty([&] {
        char b[4];
        while (!stop) {
            for (const char* name : {"ui/a.ini", "maps/m.bin"}) {
                void* handle = nullptr;
                if (ZkFOpen(name, handle) != ZKPRESULT_OK) continue;
                ZkFClose(handle);
                if (ZkFClose(handle) != ZKPRESULT_NOTOPEN || ZKFRead(b, 1, 1, handle) != -1 ||
                    ZkFGetLen(handle) != kFail)
                    ++staleAnswers;
            }
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                readWhole("ui/a.ini", "loose-file");
                readWhole("maps/m.bin", "packed-one");
            }
        });
    for (std::thread& reader : readers) reader.join();
    stop = true;
    faulty.join();
    EXPECT_EQ(wrongBytes, 0);
    EXPECT_EQ(staleAnswers, 0);
}

TEST_F(FileApi, ACloseOnAnotherThreadWaitsForTheReadUnderWay) {
    // Reads that each inflate a 2 MiB block while another thread closes the handle: a read
    // either ends with the right bytes or, begun after the close, fails; the close waits for
    // the read under way. The handle is opened by the closing thread and by the reading one
    // in turn (the opener's own calls announce themselves more cheaply).
    const uint32_t kLength = 3000000, kChunk = 4096;
    const std::string big = MakeBytes(kLength, 11);
    Package(1, "data/big", {{"big.bin", big}});
    ASSERT_EQ(ZkPackagesOpen("data/big"), ZKPRESULT_OK);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        bool readerOpens = round % 2 == 1;
        std::atomic<void*> shared{readerOpens ? nullptr : Open("big.bin")};
        std::atomic<bool> reading{false}, finished{false};
        std::atomic<int> wrong{0}, reads{0};
        std::thread reader([&] {
            if (readerOpens) {
                void* handle = nullptr;
                if (ZkFOpen("big.bin", handle) != ZKPRESULT_OK) ++wrong;
                shared = handle;
            }
            void* handle = shared;
            std::string chunk(kChunk, '\0');
            // Each position lies in the other block than the one before, so every read inflates.
            for (uint32_t i = 0;; ++i) {
                uint32_t at = (i % 2 ? kBlockSize : 0) + (i * 8192) % (kLength - kBlockSize - kChunk);
                if (!ZkFSeek(handle, static_cast<int>(at), ZKSEEKMODE_SET)) break;
                if (ZKFRead(&chunk[0], 1, kChunk, handle) != static_cast<int>(kChunk)) break;
                ++reads;
                if (big.compare(at, kChunk, chunk) != 0) ++wrong;
                reading = true;  // the close comes while the reads go on
            }
            finished = true;
        });
        while (!reading && !finished) std::this_thread::yield();
        EXPECT_EQ(ZkFClose(shared.load()), ZKPRESULT_OK);
        reader.join();
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(reads, 0);
        ExpectUnregistered(shared.load(), "closed while read");
    }
}

TEST_F(FileApi, OpensBeyondTheHandleLimitFailAndAClosedHandleMakesRoom) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the 64-bit build holds 1,048,576 handles at once";
    // The 32-bit build holds 16,384 handles at once; one more open fails as an open that
    // cannot be made (and leaves nothing open behind).
    std::vector<void*> handles;
    for (size_t i = 0; i < HandleSlots<int>::kMaxSlots; ++i) {
        void* handle = nullptr;
        ASSERT_EQ(ZkFOpen("maps/m.bin", handle), ZKPRESULT_OK) << i;
        handles.push_back(handle);
    }
    void* extra = this;
    EXPECT_EQ(ZkFOpen("maps/m.bin", extra), ZKPRESULT_OPENFAILED);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(ZkFClose(handles.back()), ZKPRESULT_OK);
    handles.back() = Open("maps/m.bin");
    for (void* handle : handles) EXPECT_EQ(ZkFClose(handle), ZKPRESULT_OK);
}

TEST_F(FileApi, ClosingAPackageDropsItsHandles) {
    // However the package goes, its handles answer as unregistered afterwards, while
    // handles of other stores keep working.
    struct Case {
        const char* what;
        const char* name;
        void (*close)();
    } cases[] = {
        {"close by name", "maps/m.bin", [] { ZkPackagesClose("data/p"); }},
        {"close all, packed", "maps/m.bin", [] { ZkPackagesClose(nullptr); }},
        {"close all, loose", "ui/a.ini", [] { ZkPackagesClose(nullptr); }},
    };
    for (const Case& c : cases) {
        ZkPackagesOpen("data/p");
        ZkPackagesOpen("sound.wdf");
        void* doomed = Open(c.name);
        void* other = Open("snd/b.wav");
        c.close();
        ExpectUnregistered(doomed, c.what);
        char b[3];
        EXPECT_EQ(ZKFRead(b, 1, 3, other), 3) << c.what;
        EXPECT_EQ(ZkFClose(other), ZKPRESULT_OK) << c.what;
    }
}

TEST_F(FileApi, ShutdownForgetsHandlesAndTheNextCallInitialisesAgain) {
    void* loose = Open("ui/a.ini");
    void* packed = Open("maps/m.bin");
    void* archived = Open("snd/a.wav");
    EXPECT_EQ(ZkPackagesShutdown(), ZKPRESULT_OK);
    ExpectUnregistered(loose, "loose");
    ExpectUnregistered(packed, "packed");
    ExpectUnregistered(archived, "sibling");
    // The directories recorded before still count; packages and archives are gone.
    EXPECT_EQ(OpenAndRead("ui/a.ini"), "loose-file");
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("maps/m.bin", handle), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(ZkFOpen("snd/a.wav", handle), ZKPRESULT_NOTFOUND);
}

TEST_F(FileApi, FirstCallsOnManyThreadsBuildOneSetOfStores) {
    // Every thread's first call opens a loose file at once. Closing every package drops the
    // handles of the package set that stays; a set built beside it, and replaced, would keep
    // its handles registered and readable. After a shutdown the next first calls do the same.
    constexpr int kThreads = 12;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ZkPackagesShutdown();
        std::vector<void*> handles(kThreads, nullptr);
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&handles, &waiting, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                EXPECT_EQ(ZkFOpen("ui/a.ini", handles[i]), ZKPRESULT_OK);
            });
        for (std::thread& thread : threads) thread.join();
        for (void* handle : handles) EXPECT_EQ(ReadRest(handle), "loose-file");
        ZkPackagesClose(nullptr);
        for (void* handle : handles) ExpectUnregistered(handle, "a handle of a first call");
    }
}

TEST_F(FileApi, SiblingGetsEveryInitAndShutdownClosesItsArchives) {
    SiblingCounters counters;
    long inits = counters("initCalls");
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
    EXPECT_EQ(counters("initCalls"), inits + 1);
    EXPECT_EQ(counters("archives"), 1);
    ZkPackagesShutdown();
    EXPECT_EQ(counters("archives"), 0);
    ZkPackagesInit(dir1.c_str(), dir2.c_str());  // initialises again, then passes the directories
    EXPECT_EQ(counters("initCalls"), inits + 2);
    EXPECT_EQ(counters("versionCalls"), 0);  // it has ZkPackagesInit, so no version calls
}

TEST_F(FileApi, OpenGoesToTheSiblingByExtension) {
    Archive(1, "more.DNP", {{"d/x.txt", "dnp"}});
    struct Case {
        const char* name;
        ZKPRESULT result;
    } cases[] = {
        {"more.DNP", ZKPRESULT_OK},              // the sibling finds it under the first directory
        {"missing.wdf", ZKPRESULT_OPENFAILED},   // the sibling's own result
        {"missing.Wdf", ZKPRESULT_OPENFAILED},
        {"missing.wdfz", ZKPRESULT_OK},          // a package, whose files need not exist
        {"dir.wdf/missing", ZKPRESULT_OK},
        {nullptr, ZKPRESULT_INVALIDARG},
    };
    for (const Case& c : cases) EXPECT_EQ(ZkPackagesOpen(c.name), c.result) << (c.name ? c.name : "null");
    EXPECT_EQ(OpenAndRead("d/x.txt"), "dnp");
    ZkPackagesClose("MORE.dnp");  // both stores are asked
    void* handle = nullptr;
    EXPECT_EQ(ZkFOpen("d/x.txt", handle), ZKPRESULT_NOTFOUND);
}

TEST_F(FileApi, SetPriorityAcceptsZpdAndPakInAnyCase) {
    struct Case {
        const char* name;
        ZKPRESULT result;
    } cases[] = {
        {"data/a.zpd", ZKPRESULT_OK},    {"DATA/A.ZPD", ZKPRESULT_OK},
        {"x.pak", ZKPRESULT_OK},         {"x.PaK", ZKPRESULT_OK},
        {"data/a.txt", ZKPRESULT_INVALIDARG}, {"data/a.zpi", ZKPRESULT_INVALIDARG},
        {"data/a", ZKPRESULT_INVALIDARG},     {"d.zpd/a", ZKPRESULT_INVALIDARG},
        {"a.zpdx", ZKPRESULT_INVALIDARG},     {nullptr, ZKPRESULT_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZkPackagesSetPriority(c.name, 1), c.result) << (c.name ? c.name : "null");
}

TEST_F(FileApi, DumpCopiesTheSiblingsBlockAndGivesItBack) {
    SiblingCounters counters;
    void* block = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(ZkFDump("snd/a.wav", block, size), ZKPRESULT_OK);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), "0123456789");
    EXPECT_EQ(counters("liveBlocks"), 0);  // the sibling has its block back
    EXPECT_EQ(ZkFUndump(block), ZKPRESULT_OK);
    EXPECT_EQ(ZkFDump("nothing", block, size), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(ZkFDump(nullptr, block, size), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(ZkFUndump(nullptr), ZKPRESULT_OK);
}

TEST_F(FileApi, SiblingRefusesDamagedArchives) {
    const std::string good = zkwdf::ArchiveBytes({{"a.txt", "abc"}});
    std::string noMagic = good;
    noMagic[0] = 'X';
    std::string countTooLarge = good;
    countTooLarge[4] = 2;
    std::string emptyName = good;
    emptyName[8] = 0;
    std::string longName = good;
    longName[8] = 0x2C;  // 300
    longName[9] = 0x01;
    std::string outside = good;
    outside[8 + 2 + 5 + 4] = 4;  // size 4 of a 3-byte member at the end of the file
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short header", good.substr(0, 5)},  {"wrong magic", noMagic},
        {"records past the end", countTooLarge}, {"empty name", emptyName},
        {"name over 259", longName},           {"member outside the file", outside},
        {"cut in the record", good.substr(0, 14)},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir2 + "/bad.wdf", c.bytes);
        EXPECT_EQ(ZkPackagesOpen("bad.wdf"), ZKPRESULT_BADFORMAT) << c.what;
    }
    WriteFileBytes(dir2 + "/bad.wdf", good);
    EXPECT_EQ(ZkPackagesOpen("bad.wdf"), ZKPRESULT_OK);
    EXPECT_EQ(OpenAndRead("a.txt"), "abc");
}

TEST(HandleSlots, AClosedValueIsRefusedThroughEveryReuseOfItsSlot) {
    HandleSlots<int> slots(1);
    int objects[2];
    auto kindOf = [&](void* value) { return slots.Use(value, -1, [](void*, int kind) { return kind; }); };
    void* object = nullptr;
    int kind = 0;
    void* first = slots.Add(&objects[0], 7);
    ASSERT_TRUE(HandleSlots<int>::IsSlotValue(first));
    EXPECT_EQ(kindOf(first), 7);
    ASSERT_TRUE(slots.Remove(first, &object, &kind));
    EXPECT_EQ(object, &objects[0]);
    EXPECT_EQ(kind, 7);
    for (uint32_t reuse = 1; reuse <= (1u << 16) + 1; ++reuse) {
        void* value = slots.Add(&objects[1], 8);  // the one slot, again
        ASSERT_NE(value, nullptr) << reuse;
        ASSERT_NE(value, first) << reuse;
        ASSERT_EQ(kindOf(first), -1) << reuse;
        ASSERT_FALSE(slots.Remove(first, &object, &kind)) << reuse;
        ASSERT_EQ(kindOf(value), 8) << reuse;
        ASSERT_TRUE(slots.Remove(value, &object, &kind)) << reuse;
        ASSERT_FALSE(slots.Remove(value, &object, &kind)) << reuse;
    }
}

TEST(HandleSlots, AFullTableRefusesAndValuesOfNoSlotAreRefused) {
    HandleSlots<int> slots(3);
    int objects[4];
    auto kindOf = [&](void* value) { return slots.Use(value, -1, [](void*, int kind) { return kind; }); };
    std::vector<void*> values;
    for (int i = 0; i < 3; ++i) {
        values.push_back(slots.Add(&objects[i], i));
        ASSERT_NE(values.back(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values.back()) & 1, 1u);
    }
    EXPECT_EQ(slots.Add(&objects[3], 3), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kindOf(values[i]), i);
    // Addresses, null, and odd values of slots never made.
    for (void* foreign : {static_cast<void*>(&objects[0]), static_cast<void*>(nullptr),
                          reinterpret_cast<void*>(uintptr_t(1) | (uintptr_t(3) << 1)),
                          reinterpret_cast<void*>(uintptr_t(1) | (uintptr_t(5000) << 1))})
        EXPECT_EQ(kindOf(foreign), -1) << foreign;
    // A store that destroys a handle on its own takes its object out.
    slots.RemoveObject(&objects[1]);
    EXPECT_EQ(kindOf(values[1]), -1);
    void* again = slots.Add(&objects[3], 3);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, values[1]);
    slots.Clear();
    for (void* value : {values[0], values[2], again}) EXPECT_EQ(kindOf(value), -1);
    EXPECT_NE(slots.Add(&objects[0], 0), nullptr);
}

TEST(FileApiFree, FunctionsWithoutSharedState) {
    EXPECT_EQ(ZkFGetVersion(), 20100511u);
    unsigned long a = 1, b = 2;
    EXPECT_FALSE(ZkReuseMemorySetup(&a, &b, 3));
    ZkReuseMemoryShutdown();
    EXPECT_EQ(ZkPackagesShutdown(), ZKPRESULT_OK);
    EXPECT_EQ(ZkFGetVersion(), 20100511u);
}

}  // namespace
