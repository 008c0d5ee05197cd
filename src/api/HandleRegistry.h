// Handles recorded by address with the kind of store that made each: the sibling library's
// own pointers (the library's own handles are slot values, HandleSlots.h). Handles are spread by address over shards, each with its own lock, so that
// threads opening and closing files at once seldom meet; and a thread remembers its last
// answer, so that a run of calls through one handle (16-byte reads above all) takes no lock.
#ifndef ZK_API_HANDLEREGISTRY_H
#define ZK_API_HANDLEREGISTRY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "common/CMyCs.h"
#include "common/ThreadLocal.h"

template <typename Kind>
class HandleRegistry {
public:
    HandleRegistry() = default;
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // Registers handle as made by a store of kind (an address still registered takes the
    // new kind).
    void Add(void* handle, Kind kind) {
        Shard& shard = ShardOf(handle);
        CMyLock lock(shard.lock);
        if (!shard.handles.insert_or_assign(Key(handle), kind).second) Changed(shard);
        // The calls that follow an open (length, reads) find the answer without the lock.
        Remember(handle, shard, kind);
    }

    // The kind of a registered handle, none for any other address (null included).
    Kind Find(void* handle, Kind none) {
        Shard& shard = ShardOf(handle);
        LastAnswer& last = t_last;
        if (handle && last.handle == handle && last.registry == this &&
            last.removals == shard.removals.load(std::memory_order_acquire))
            return last.kind;
        CMyLock lock(shard.lock);
        auto it = shard.handles.find(Key(handle));
        if (it == shard.handles.end()) return none;
        Remember(handle, shard, it->second);
        return it->second;
    }

    void Remove(void* handle) {
        Shard& shard = ShardOf(handle);
        CMyLock lock(shard.lock);
        if (shard.handles.erase(Key(handle)) != 0) Changed(shard);
    }

    void Clear() {
        for (Shard& shard : m_shards) {
            CMyLock lock(shard.lock);
            shard.handles.clear();
            Changed(shard);
        }
    }

private:
    static constexpr size_t kShards = 64;  // a power of two: ShardOf takes the top six bits

    struct alignas(64) Shard {
        CMyCs lock{LockRank::kRegistryShard};
        std::unordered_map<uintptr_t, Kind> handles ZK_GUARDED_BY(lock);
        // Raised under the lock whenever a handle leaves this shard or an address in it is
        // registered again: only then can a thread's remembered answer be wrong (an address
        // handed out again has left the registry first).
        std::atomic<uint64_t> removals{0};
    };

    // What this thread was told last, valid while its shard's removal count is unchanged.
    struct LastAnswer {
        const HandleRegistry* registry;
        const void* handle;
        uint64_t removals;
        Kind kind;
    };

    static uintptr_t Key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
    Shard& ShardOf(const void* handle) {
        // Heap addresses differ in their middle bits; the multiplication mixes them into the top.
        uint64_t mixed = static_cast<uint64_t>(Key(handle) >> 4) * 0x9E3779B97F4A7C15ull;
        return m_shards[mixed >> 58];
    }
    static void Changed(Shard& shard) ZK_REQUIRES(shard.lock) {
        shard.removals.fetch_add(1, std::memory_order_release);
    }
    void Remember(void* handle, Shard& shard, Kind kind) ZK_REQUIRES(shard.lock) {
        t_last = {this, handle, shard.removals.load(std::memory_order_relaxed), kind};
    }

    static thread_local LastAnswer t_last ZK_THREAD_LOCAL_FAST;
    Shard m_shards[kShards];
};

template <typename Kind>
thread_local typename HandleRegistry<Kind>::LastAnswer HandleRegistry<Kind>::t_last{};

#endif
