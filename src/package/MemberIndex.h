// The members of one package in memory: each member's entry and its name in one record,
// a hash table from the name to its record, and the names in ascending byte order.
//
// Records live in chunks of at most 64 KiB that never move, so an entry's address stays
// valid until the member is removed; a record is named by a 32-bit reference (never 0).
// Records of removed members are reused by later members of the same record size. The
// order is kept in leaves of up to 511 references: adding or removing a member shifts at
// most one leaf, and the list of leaves changes only when a leaf splits or empties.
#ifndef ZK_PACKAGE_MEMBERINDEX_H
#define ZK_PACKAGE_MEMBERINDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/HashSlots.h"
#include "package/PackageFormat.h"

class MemberIndex {
public:
    using Ref = uint32_t;
    // A place in the name order (leaf, slot); past the end when no member is there.
    struct Position {
        uint32_t leaf = 0;
        uint32_t slot = 0;
    };

    MemberIndex() = default;
    ~MemberIndex();
    MemberIndex(const MemberIndex&) = delete;
    MemberIndex& operator=(const MemberIndex&) = delete;

    void Clear();
    // Sizes the hash table for count members and the first chunk of records for about
    // recordBytes (hints: the index grows past them).
    void Reserve(size_t count, size_t recordBytes);

    // A zeroed entry for the name (length 0 to 255), not yet a member; 0 when memory runs out.
    Ref Create(const char* name, size_t length);
    // Makes an entry from Create a member, in the place of a member of the same name (whose
    // entry is freed). False (the entry is discarded) when memory runs out.
    bool Attach(Ref ref);
    // Frees an entry from Create that never became a member.
    void Discard(Ref ref);
    // Removes the member and frees its entry; false if there is none of that name.
    bool Remove(const char* name, size_t length);

    // The member of a normalised name, 0 if none; hash is NameHash of the name.
    Ref Find(const char* name, size_t length) const;
    Ref Find(const char* name, size_t length, uint32_t hash) const;

    PackageEntry& At(Ref ref) const {
        return *reinterpret_cast<PackageEntry*>(m_chunks[(ref >> kUnitBits) - 1] + (ref & kUnitMask) * kUnit);
    }
    // A member's name (not terminated) and its length.
    static const char* NameOf(const PackageEntry& entry) { return reinterpret_cast<const char*>(&entry + 1); }
    static size_t NameLength(const PackageEntry& entry) { return entry.nameLength; }

    size_t Count() const { return m_hash.Size(); }

    // Walking the members in ascending name order.
    Position First() const { return Position{}; }
    // The first member whose name is not below name.
    Position LowerBound(const char* name, size_t length) const;
    // The first member whose name is above name.
    Position UpperBound(const char* name, size_t length) const;
    // The member at a position, 0 past the end.
    Ref RefAt(Position at) const {
        return at.leaf < m_leaves.size() && at.slot < m_leaves[at.leaf]->count ? m_leaves[at.leaf]->refs[at.slot] : 0;
    }
    void Advance(Position& at) const;

    // fn(hash, ref) for every member, in no particular order.
    template <class Fn>
    void ForEachHashed(Fn fn) const {
        m_hash.ForEach(fn);
    }

    // Heap bytes held (chunks, table, leaves).
    size_t Bytes() const;

private:
    static constexpr size_t kUnit = 8;  // records start on 8-byte boundaries
    static constexpr uint32_t kUnitBits = 13;
    static constexpr uint32_t kUnitMask = (1u << kUnitBits) - 1;
    static constexpr size_t kMaxChunk = kUnit << kUnitBits;  // 64 KiB
    static constexpr size_t kFirstChunk = 4096;
    static constexpr uint32_t kLeafRefs = 511;
    static constexpr size_t kMaxUnits = (sizeof(PackageEntry) + 255 + kUnit - 1) / kUnit;

    struct Leaf {
        uint32_t count;
        Ref refs[kLeafRefs];
    };

    static size_t UnitsFor(size_t nameLength) { return (sizeof(PackageEntry) + nameLength + kUnit - 1) / kUnit; }
    // <0, 0, >0 as the member's name is below, equal to or above name.
    int Compare(Ref ref, const char* name, size_t length) const;
    size_t LeafFor(const char* name, size_t length) const;
    uint32_t SlotIn(const Leaf& leaf, const char* name, size_t length) const;
    bool InsertInOrder(Ref ref);
    void RemoveFromOrder(Ref ref);
    // The leaf and slot that hold a member.
    bool PlaceOf(Ref ref, size_t& leaf, uint32_t& slot) const;

    std::vector<unsigned char*> m_chunks;
    size_t m_lastChunkSize = 0;
    size_t m_firstChunkSize = kFirstChunk;
    size_t m_chunkBytes = 0;
    size_t m_usedUnits = 0;                 // of the last chunk
    Ref m_freeRecords[kMaxUnits + 1] = {};  // reusable records by size in units (linked through unpackedSize)
    HashSlots<Ref> m_hash;
    std::vector<Leaf*> m_leaves;
};

#endif
