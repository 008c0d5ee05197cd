// The run-time lock order check (builds with ZK_LOCK_CHECK): re-entries and locks taken out of
// rank order abort with the names of both locks; the order itself passes.
#include <gtest/gtest.h>

#include <thread>

#include "common/CMyCs.h"
#if !defined(_WIN32)
#include "common/platform_mutex.h"
#endif

#if defined(ZK_LOCK_CHECK)

int HeldByThisThread() { return zklock::t_heldLocks.count; }

TEST(LockOrder, LocksTakenInRankOrderPassInAnyReleaseOrder) {
    CMyCs init(LockRank::kMainInit), pack(LockRank::kDataPack), pool(LockRank::kDescriptorPool),
        desc(LockRank::kDescriptor), shard(LockRank::kRegistryShard);
    {
        CMyLock a(init);
        CMyLock b(pack);
        CMyLock c(pool);
        CMyLock d(desc);
        EXPECT_EQ(HeldByThisThread(), 4);
    }
    EXPECT_EQ(HeldByThisThread(), 0);
    // Released in another order than taken: the thread then holds desc alone, and a higher
    // rank may still follow it.
    auto* first = new CMyLock(pack);
    auto* second = new CMyLock(desc);
    delete first;
    EXPECT_EQ(HeldByThisThread(), 1);
    {
        CMyLock then(shard);
        EXPECT_EQ(HeldByThisThread(), 2);
    }
    delete second;
    // Taken again after its release: not a re-entry.
    CMyLock again(pack);
    EXPECT_EQ(HeldByThisThread(), 1);
}

TEST(LockOrder, ViolationsAbortNamingBothLocks) {
    struct Case {
        const char* what;
        LockRank first, second;
        bool sameLock;
        const char* message;
    } cases[] = {
        {"re-entry", LockRank::kPackage, LockRank::kPackage, true,
         "re-entering CZkPackage::m_cs \\(rank 3\\) while holding CZkPackage::m_cs"},
        {"two locks of one rank", LockRank::kDataPack, LockRank::kDataPack, false,
         "taking CDataPack::m_lock \\(rank 6\\) while holding CDataPack::m_lock \\(rank 6\\)"},
        {"lower rank under a higher one", LockRank::kDescriptorPool, LockRank::kDataPack, false,
         "taking CDataPack::m_lock \\(rank 6\\) while holding FileDescriptorMgr::m_lock \\(rank 7\\)"},
        {"refresh under a pack", LockRank::kDataPack, LockRank::kPakRefresh, false,
         "taking CPakManager::m_refreshLock \\(rank 5\\) while holding CDataPack::m_lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMyCs a(c.first), b(c.second);
        CMyCs& second = c.sameLock ? a : b;
        EXPECT_DEATH(
            {
                CMyLock outer(a);
                CMyLock inner(second);
            },
            c.message);
    }
}

TEST(LockOrder, EachThreadKeepsItsOwnLocks) {
    // A high rank held here does not stop another thread taking lower ones.
    CMyCs high(LockRank::kDescriptor), low(LockRank::kMainInit), middle(LockRank::kPackage);
    CMyLock held(high);
    int heldThere = -1;
    std::thread other([&] {
        CMyLock first(low);
        CMyLock then(middle);
        heldThere = HeldByThisThread();
    });
    other.join();
    EXPECT_EQ(heldThere, 2);
    EXPECT_EQ(HeldByThisThread(), 1);
}

#if !defined(_WIN32)
TEST(LockOrder, PlatformLeafComesAfterEveryLibraryLockAndNeverNests) {
    CMyCs shard(LockRank::kRegistryShard);
    zkplat::LeafMutex resolver, simulator;
    {
        CMyLock a(shard);
        zkplat::LeafLock b(resolver);
    }
    EXPECT_DEATH(
        {
            zkplat::LeafLock a(resolver);
            zkplat::LeafLock b(simulator);
        },
        "taking a platform layer lock \\(rank 11\\) while holding a platform layer lock");
    EXPECT_DEATH(
        {
            zkplat::LeafLock a(resolver);
            CMyLock b(shard);
        },
        "taking HandleRegistry::Shard::lock \\(rank 9\\) while holding a platform layer lock");
}
#endif

#endif
