// The values that ZkFOpen hands out for the handles of the package set and the pak system.
// A value names a slot and the slot's generation: bit 0 is always set (so no value equals
// an aligned pointer, such as a handle of the sibling library, nor null), then the slot's
// index, then its generation. Closing a handle moves its slot to the next generation, so the
// closed value is refused until the generation comes round again (2^17 reuses of the slot
// in the 32-bit build, 2^32 in the 64-bit one), whatever object the slot holds meanwhile.
//
// An operation finds its slot from the value alone and compares the generation; no lock.
// While it runs, its thread's HandleUsers record holds the value, and a close (which first
// makes the slot refuse new operations) waits until no other thread holds it, so the store's
// object lives until every operation begun on it has returned. The thread that opened a
// handle announces its use with plain stores; a close from another thread then first makes
// every thread's stores visible with one process-wide barrier (see zkplat::ProcessBarrier).
// Any other thread announces with a full fence and marks the slot shared, so the opener's
// own close looks at the other threads only for a shared slot. Opening and closing take no
// lock either: the free slots are on stacks that threads push and pop with one exchange
// (a thread mostly its own); only a slot's first use takes the lock.
#ifndef ZK_API_HANDLESLOTS_H
#define ZK_API_HANDLESLOTS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "api/HandleUsers.h"
#include "common/CMyCs.h"
#include "common/platform.h"

template <typename Kind>
class HandleSlots {
public:
    static constexpr bool k64 = sizeof(uintptr_t) == 8;
    static constexpr unsigned kSlotBits = k64 ? 20 : 14;  // 1,048,576 or 16,384 slots
    static constexpr unsigned kGenerationBits = k64 ? 32 : 17;
    static constexpr size_t kMaxSlots = size_t(1) << kSlotBits;

    // capacity: how many handles may be open at once (at most kMaxSlots).
    explicit HandleSlots(size_t capacity = kMaxSlots)
        : m_capacity(capacity < kMaxSlots ? capacity : kMaxSlots), m_lightOwners(zkplat::EnableProcessBarrier()) {
        m_chunks[0].store(m_firstChunk, std::memory_order_relaxed);
    }
    HandleSlots(const HandleSlots&) = delete;
    HandleSlots& operator=(const HandleSlots&) = delete;
    ~HandleSlots() {
        for (size_t i = 1; i < kChunks; ++i) delete[] m_chunks[i].load(std::memory_order_relaxed);
    }

    static bool IsSlotValue(const void* value) { return (reinterpret_cast<uintptr_t>(value) & 1) != 0; }

    // A new value for object made by a store of kind, owned by this thread; null when every
    // slot is taken (or no memory is left for more).
    void* Add(void* object, Kind kind) ZK_EXCLUDES(m_lock) {
        uint32_t owner = HandleUsers::Mine().number;
        // Owner 0 (no thread's number) takes the full path: for a thread whose number does
        // not fit, and for everyone where the process barrier is missing.
        if (owner >= (uintptr_t(1) << kOwnerBits) || !m_lightOwners) owner = 0;
        size_t index;
        if (!TakeFree(MyFreeList(), &index) && !TakeUnused(&index)) return nullptr;
        // The slot is this thread's alone until its state says live.
        Slot& slot = At(index);
        uintptr_t generation = GenerationOf(slot.state.load(std::memory_order_relaxed));
        slot.object.store(object, std::memory_order_relaxed);
        slot.kind.store(kind, std::memory_order_relaxed);
        slot.shared.store(false, std::memory_order_relaxed);
        slot.state.store(LiveState(generation, owner), std::memory_order_release);
        return reinterpret_cast<void*>(ValueOf(index, generation));
    }

    // Runs op(object, kind) for a live value while keeping its slot from being closed, and
    // returns what op returns; none for any other value.
    template <typename Result, typename Op>
    Result Use(void* value, Result none, Op op) {
        uintptr_t v = reinterpret_cast<uintptr_t>(value);
        Slot* slot = Find(v);
        if (!slot) return none;
        uintptr_t state = slot->state.load(std::memory_order_relaxed);
        if (!Matches(state, v)) return none;
        HandleUsers::Record& me = HandleUsers::Mine();
        me.value.store(v, std::memory_order_relaxed);
        if (OwnerOf(state) == me.number) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            if (!slot->shared.load(std::memory_order_relaxed)) slot->shared.store(true, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
        if (slot->state.load(std::memory_order_acquire) != state) {  // closed meanwhile
            me.value.store(0, std::memory_order_release);
            return none;
        }
        Result result = op(slot->object.load(std::memory_order_relaxed), slot->kind.load(std::memory_order_relaxed));
        me.value.store(0, std::memory_order_release);
        return result;
    }

    // Makes a live value refuse every later operation, waits for those under way on other
    // threads, frees its slot and gives its object and kind; false for any other value.
    bool Remove(void* value, void** object, Kind* kind) ZK_EXCLUDES(m_lock) {
        uintptr_t v = reinterpret_cast<uintptr_t>(value);
        Slot* slot = Find(v);
        if (!slot) return false;
        uintptr_t state = slot->state.load(std::memory_order_acquire);
        do {
            if (!Matches(state, v)) return false;
        } while (!slot->state.compare_exchange_weak(state, ClosedState(GenerationOf(state) + 1),
                                                     std::memory_order_acq_rel, std::memory_order_acquire));
        *object = slot->object.load(std::memory_order_relaxed);
        *kind = slot->kind.load(std::memory_order_relaxed);
        bool byOwner = OwnerOf(state) == HandleUsers::Mine().number;
        if (m_lightOwners && !byOwner) {
            zkplat::ProcessBarrier();  // the owner's plain stores are seen from here on
            HandleUsers::WaitForOthers(v);
        } else {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!byOwner || slot->shared.load(std::memory_order_relaxed)) HandleUsers::WaitForOthers(v);
        }
        PutBack(MyFreeList(), IndexOf(v));
        return true;
    }

    // Removes every live value whose slot holds object (a handle its store destroyed).
    void RemoveObject(const void* object) ZK_EXCLUDES(m_lock) {
        std::vector<uintptr_t> values;
        {
            CMyLock lock(m_lock);
            for (size_t i = 0; i < m_used; ++i) {
                const Slot& slot = At(i);
                uintptr_t state = slot.state.load(std::memory_order_acquire);
                if ((state & kLive) && slot.object.load(std::memory_order_relaxed) == object) values.push_back(ValueOf(i, GenerationOf(state)));
            }
        }
        void* ignored;
        Kind kind;
        for (uintptr_t v : values) Remove(reinterpret_cast<void*>(v), &ignored, &kind);
    }

    // Every value refused from now on (no operation may be under way).
    void Clear() ZK_EXCLUDES(m_lock) {
        CMyLock lock(m_lock);
        for (size_t i = 0; i < m_used; ++i) {
            Slot& slot = At(i);
            uintptr_t state = slot.state.load(std::memory_order_relaxed);
            if (!(state & kLive)) continue;
            slot.state.store(ClosedState(GenerationOf(state) + 1), std::memory_order_release);
            PutBack(i % kFreeLists, i);
        }
    }

private:
    // A slot's state: bit 0 live, then the owner's HandleUsers number, then the generation.
    static constexpr unsigned kOwnerBits = k64 ? 31 : 14;
    static constexpr uintptr_t kLive = 1;
    static constexpr uintptr_t kGenerationMask = (uintptr_t(1) << kGenerationBits) - 1;
    static constexpr size_t kChunkSlots = 1024;  // slots are made a chunk at a time
    static constexpr size_t kChunks = kMaxSlots / kChunkSlots;

    struct Slot {
        std::atomic<uintptr_t> state{0};
        std::atomic<bool> shared{false};  // a thread other than the owner has used it
        // Written by the thread that took the slot off the free list, before the state says
        // live, and read after: the release of the state orders them (atomic only so that
        // a look at a slot that is being handed out again is no data race).
        std::atomic<void*> object{nullptr};
        std::atomic<Kind> kind{};
        // While the slot is on the free list: the free slot after it, plus 1 (0: none).
        std::atomic<uint32_t> nextFree{0};
    };

    // The free slots are kept on stacks that threads push and pop without a lock: a head
    // holds the top slot plus 1 in the low 32 bits and a count of changes above them, so that
    // a pop whose top was popped and pushed back meanwhile (with another slot after it)
    // fails. A thread closes onto the stack its number picks and opens from it first, so
    // that threads opening and closing at once mostly meet no other thread's stack; only
    // when every stack is empty is a slot used for the first time.
    static constexpr uint64_t kTopMask = 0xFFFFFFFFu;
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "a stack's head is exchanged in one instruction");
    static constexpr unsigned kFreeLists = 8;
    struct alignas(64) FreeList {
        std::atomic<uint64_t> head{0};
    };
    static unsigned MyFreeList() { return HandleUsers::Mine().number % kFreeLists; }
    bool TakeFree(unsigned first, size_t* index) {
        for (unsigned i = 0; i < kFreeLists; ++i) {
            std::atomic<uint64_t>& list = m_free[(first + i) % kFreeLists].head;
            uint64_t head = list.load(std::memory_order_acquire);
            while (head & kTopMask) {
                size_t top = static_cast<size_t>(head & kTopMask) - 1;
                uint64_t next = At(top).nextFree.load(std::memory_order_relaxed);
                if (list.compare_exchange_weak(head, (((head >> 32) + 1) << 32) | next, std::memory_order_acquire,
                                               std::memory_order_acquire)) {
                    *index = top;
                    return true;
                }
            }
        }
        return false;
    }
    // A slot never handed out (the next index; its chunk made first); false when the
    // capacity is reached or no memory is left for a chunk.
    bool TakeUnused(size_t* index) ZK_EXCLUDES(m_lock) {
        CMyLock lock(m_lock);
        if (m_used == m_capacity) return false;
        std::atomic<Slot*>& chunk = m_chunks[m_used / kChunkSlots];
        if (!chunk.load(std::memory_order_relaxed)) {
            Slot* made = new (std::nothrow) Slot[kChunkSlots];
            if (!made) return false;
            chunk.store(made, std::memory_order_release);
        }
        *index = m_used++;
        return true;
    }

    static uintptr_t ValueOf(size_t index, uintptr_t generation) {
        return 1 | (uintptr_t(index) << 1) | ((generation & kGenerationMask) << (1 + kSlotBits));
    }
    static uintptr_t LiveState(uintptr_t generation, uint32_t owner) {
        return kLive | (uintptr_t(owner) << 1) | ((generation & kGenerationMask) << (1 + kOwnerBits));
    }
    static uintptr_t ClosedState(uintptr_t generation) { return (generation & kGenerationMask) << (1 + kOwnerBits); }
    static uintptr_t GenerationOf(uintptr_t state) { return (state >> (1 + kOwnerBits)) & kGenerationMask; }
    static uint32_t OwnerOf(uintptr_t state) {
        return static_cast<uint32_t>((state >> 1) & ((uintptr_t(1) << kOwnerBits) - 1));
    }
    // Whether a slot's state is live at the generation of value v.
    static bool Matches(uintptr_t state, uintptr_t v) {
        return (state & kLive) && GenerationOf(state) == ((v >> (1 + kSlotBits)) & kGenerationMask);
    }

    static size_t IndexOf(uintptr_t v) { return (v >> 1) & (kMaxSlots - 1); }
    Slot* Find(uintptr_t v) {
        if (!(v & 1)) return nullptr;
        size_t index = IndexOf(v);
        if (index < kChunkSlots) return &m_firstChunk[index];  // no chunk pointer to load
        Slot* chunk = m_chunks[index / kChunkSlots].load(std::memory_order_acquire);
        return chunk ? &chunk[index % kChunkSlots] : nullptr;
    }
    Slot& At(size_t index) { return m_chunks[index / kChunkSlots].load(std::memory_order_relaxed)[index % kChunkSlots]; }
    void PutBack(unsigned onto, size_t index) {
        std::atomic<uint64_t>& list = m_free[onto].head;
        uint64_t head = list.load(std::memory_order_relaxed);
        do At(index).nextFree.store(static_cast<uint32_t>(head & kTopMask), std::memory_order_relaxed);
        while (!list.compare_exchange_weak(head, (((head >> 32) + 1) << 32) | (index + 1), std::memory_order_release,
                                           std::memory_order_relaxed));
    }

    const size_t m_capacity;
    const bool m_lightOwners;  // whether an owner's operations may skip the fence
    Slot m_firstChunk[kChunkSlots];  // the first chunk lives here, the others on the heap
    std::atomic<Slot*> m_chunks[kChunks] = {};
    // Guards the growth of the slots handed out (a slot is handed out a first time under
    // it, and its chunk made); the free list needs no lock.
    CMyCs m_lock{LockRank::kHandleSlots};
    size_t m_used ZK_GUARDED_BY(m_lock) = 0;  // slots ever handed out (the lowest indices)
    FreeList m_free[kFreeLists];              // the free slots (see TakeFree)
};

#endif
