/*
 * Keeps package entries in name order and finds them by name. Each record, an entry with its name
 * right behind it, lives in malloc'ed chunks and is addressed by a 32-bit Ref, where 0 means none.
 * A hash table maps names to Refs, and a list of sorted leaves holds the same Refs in byte order
 * for walking. A record is made by Create, then handed to Attach, which enters it in both
 * structures or discards it. Hash table and leaves must change together, since lookups use one and
 * ordered walks the other.
 */
#include "package/MemberIndex.h"

#include <cstdlib>
#include <cstring>

#include "common/NameHash.h"

MemberIndex::~MemberIndex() { Clear(); }

void MemberIndex::Clear() {
    for (unsigned char* chunk : m_chunks) free(chunk);
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_lastChunkSize = 0;
    m_firstChunkSize = kFirstChunk;
    m_chunkBytes = 0;
    m_usedUnits = 0;
    // The free lists hold Refs into the chunks just freed, so they must be emptied with them.
    memset(m_freeRecords, 0, sizeof m_freeRecords);
    m_hash.Clear();
    for (Leaf* leaf : m_leaves) free(leaf);
    m_leaves.clear();
    m_leaves.shrink_to_fit();
}

void MemberIndex::Reserve(size_t count, size_t recordBytes) {
    m_hash.Reserve(count);
    // The reserved size counts only before the first chunk exists, and is clamped to the range
    // from kFirstChunk to kMaxChunk.
    if (m_chunks.empty()) m_firstChunkSize = recordBytes < kFirstChunk ? kFirstChunk : recordBytes < kMaxChunk ? recordBytes : kMaxChunk;
}

size_t MemberIndex::Bytes() const {
    return m_chunkBytes + m_hash.Bytes() + m_leaves.capacity() * sizeof(Leaf*) + m_leaves.size() * sizeof(Leaf) +
           m_chunks.capacity() * sizeof(unsigned char*);
}

// Returns a record that is not yet findable, or 0 when the name is over 255 bytes (nameLength is a
// uint8_t), the chunk numbers run out or memory does.
MemberIndex::Ref MemberIndex::Create(const char* name, size_t length) {
    if (length > 255) return 0;
    size_t units = UnitsFor(length);
    Ref ref = m_freeRecords[units];
    if (ref) {
        // Free records of one size form a list linked through unpackedSize; the head moves on to
        // the next one.
        m_freeRecords[units] = At(ref).unpackedSize;
    } else {
        if (m_chunks.empty() || (m_usedUnits + units) * kUnit > m_lastChunkSize) {
            // Chunks grow from 4 KiB (or the size reserved) to 64 KiB, so that a small
            // package holds little slack.
            size_t size = m_chunks.empty() ? m_firstChunkSize : m_lastChunkSize * 2;
            if (size > kMaxChunk) size = kMaxChunk;
            // The chunk number shares the 32-bit Ref with the unit offset and must fit in the bits
            // above kUnitBits.
            if (m_chunks.size() >= (1u << (32 - kUnitBits)) - 1) return 0;
            auto* chunk = static_cast<unsigned char*>(malloc(size));
            if (!chunk) return 0;
            m_chunks.push_back(chunk);
            m_lastChunkSize = size;
            m_chunkBytes += size;
            m_usedUnits = 0;
        }
        // The size is taken after the push, so chunks number from 1 and even the first record, at
        // unit 0, gets a Ref other than 0.
        ref = static_cast<Ref>((m_chunks.size() << kUnitBits) | m_usedUnits);
        m_usedUnits += units;
    }
    PackageEntry& entry = At(ref);
    memset(&entry, 0, sizeof entry);
    entry.nameLength = static_cast<uint8_t>(length);
    memcpy(&entry + 1, name, length);
    return ref;
}

// The record must already be out of the hash table and the leaves. Its nameLength picks the free
// list, so a later Create with a name needing as many units reuses it.
void MemberIndex::Discard(Ref ref) {
    PackageEntry& entry = At(ref);
    size_t units = UnitsFor(entry.nameLength);
    entry.unpackedSize = m_freeRecords[units];
    m_freeRecords[units] = ref;
}

// Takes over the record: on false it has been discarded and the Ref must not be used again. An
// entry of the same name is replaced, and its Ref becomes invalid.
bool MemberIndex::Attach(Ref ref) {
    const PackageEntry& entry = At(ref);
    const char* name = NameOf(entry);
    size_t length = entry.nameLength;
    uint32_t hash = NameHash(name, length);
    auto* same = m_hash.Find(hash, [&](Ref r) {
        const PackageEntry& other = At(r);
        return other.nameLength == length && memcmp(NameOf(other), name, length) == 0;
    });
    if (same) {  // the new entry takes the old one's slot and place in the order
        size_t leaf;
        uint32_t slot;
        // The old record is still intact here, as PlaceOf reads its name to find the slot. Both
        // names are equal, so the order stays sorted.
        if (PlaceOf(same->value, leaf, slot)) m_leaves[leaf]->refs[slot] = ref;
        Discard(same->value);
        same->value = ref;
        return true;
    }
    if (!m_hash.Insert(hash, ref)) {
        Discard(ref);
        return false;
    }
    if (!InsertInOrder(ref)) {
        // Without a place in the order the entry must not stay findable by name either.
        m_hash.Erase(hash, [ref](Ref r) { return r == ref; });
        Discard(ref);
        return false;
    }
    return true;
}

bool MemberIndex::Remove(const char* name, size_t length) {
    uint32_t hash = NameHash(name, length);
    Ref ref = Find(name, length, hash);
    if (!ref) return false;
    m_hash.Erase(hash, [ref](Ref r) { return r == ref; });
    // Needs the name in the record, so it runs before the record is discarded.
    RemoveFromOrder(ref);
    Discard(ref);
    return true;
}

MemberIndex::Ref MemberIndex::Find(const char* name, size_t length) const {
    return Find(name, length, NameHash(name, length));
}

MemberIndex::Ref MemberIndex::Find(const char* name, size_t length, uint32_t hash) const {
    auto* slot = m_hash.Find(hash, [&](Ref ref) {
        const PackageEntry& entry = At(ref);
        return entry.nameLength == length && memcmp(NameOf(entry), name, length) == 0;
    });
    return slot ? slot->value : 0;
}

// Byte order of unsigned bytes, a name before every longer name it begins.
int MemberIndex::Compare(Ref ref, const char* name, size_t length) const {
    const PackageEntry& entry = At(ref);
    size_t mine = entry.nameLength;
    // Only the common length is compared; for "ab" against "abc" those two bytes are equal, and
    // the shorter length then gives -1.
    int c = memcmp(NameOf(entry), name, mine < length ? mine : length);
    if (c) return c;
    return mine < length ? -1 : (mine > length ? 1 : 0);
}

// The last leaf whose first name is not above name (the first leaf when every one is).
size_t MemberIndex::LeafFor(const char* name, size_t length) const {
    size_t low = 0, high = m_leaves.size();
    // With leaves starting at "b", "f" and "m", the name "g" moves low to 1 ("f" is not above it),
    // then high to 2, and leaf 1 is returned. Without leaves the result is 0, which must not be
    // used as an index.
    while (high - low > 1) {
        size_t mid = low + (high - low) / 2;
        if (Compare(m_leaves[mid]->refs[0], name, length) <= 0) low = mid;
        else high = mid;
    }
    return low;
}

// Returns the first slot whose name is not below the given one, or leaf.count when all are below.
uint32_t MemberIndex::SlotIn(const Leaf& leaf, const char* name, size_t length) const {
    uint32_t low = 0, high = leaf.count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (Compare(leaf.refs[mid], name, length) < 0) low = mid + 1;
        else high = mid;
    }
    return low;
}

MemberIndex::Position MemberIndex::LowerBound(const char* name, size_t length) const {
    if (m_leaves.empty()) return Position{};
    Position at{static_cast<uint32_t>(LeafFor(name, length)), 0};
    at.slot = SlotIn(*m_leaves[at.leaf], name, length);
    // Every name in this leaf is below, so the next leaf's first name is the bound; past the last
    // leaf this is the end position.
    if (at.slot == m_leaves[at.leaf]->count) {
        ++at.leaf;
        at.slot = 0;
    }
    return at;
}

MemberIndex::Position MemberIndex::UpperBound(const char* name, size_t length) const {
    Position at = LowerBound(name, length);
    Ref ref = RefAt(at);
    if (ref && Compare(ref, name, length) == 0) Advance(at);
    return at;
}

void MemberIndex::Advance(Position& at) const {
    if (at.leaf >= m_leaves.size()) return;
    if (++at.slot >= m_leaves[at.leaf]->count) {
        ++at.leaf;
        at.slot = 0;
    }
}

// Allocates before it changes anything, so a false return leaves the order as it was.
bool MemberIndex::InsertInOrder(Ref ref) {
    const PackageEntry& entry = At(ref);
    const char* name = NameOf(entry);
    size_t length = entry.nameLength;
    size_t li;
    uint32_t slot;
    if (m_leaves.empty()) {
        li = 0;
        slot = 0;
    } else {
        // Names read from an index come in ascending order: they go to the end at once.
        Leaf& last = *m_leaves.back();
        if (Compare(last.refs[last.count - 1], name, length) < 0) {
            li = m_leaves.size() - 1;
            slot = last.count;
        } else {
            li = LeafFor(name, length);
            slot = SlotIn(*m_leaves[li], name, length);
        }
    }
    if (m_leaves.empty() || (m_leaves[li]->count == kLeafRefs && slot == kLeafRefs && li + 1 == m_leaves.size())) {
        // A new leaf at the end (the leaves of a loaded index are full).
        auto* fresh = static_cast<Leaf*>(malloc(sizeof(Leaf)));
        if (!fresh) return false;
        fresh->count = 1;
        fresh->refs[0] = ref;
        m_leaves.push_back(fresh);
        return true;
    }
    Leaf* leaf = m_leaves[li];
    if (leaf->count == kLeafRefs) {
        // Split in halves; the new member goes into the half that holds its place.
        auto* right = static_cast<Leaf*>(malloc(sizeof(Leaf)));
        if (!right) return false;
        uint32_t half = kLeafRefs / 2;
        right->count = leaf->count - half;
        memcpy(right->refs, leaf->refs + half, right->count * sizeof(Ref));
        leaf->count = half;
        m_leaves.insert(m_leaves.begin() + static_cast<long>(li) + 1, right);
        // A slot equal to half appends to the left leaf. The right leaf thus keeps its first name,
        // which LeafFor searches by.
        if (slot > half) {
            leaf = right;
            slot -= half;
        }
    }
    memmove(leaf->refs + slot + 1, leaf->refs + slot, (leaf->count - slot) * sizeof(Ref));
    leaf->refs[slot] = ref;
    ++leaf->count;
    return true;
}

bool MemberIndex::PlaceOf(Ref ref, size_t& leaf, uint32_t& slot) const {
    if (m_leaves.empty()) return false;
    const PackageEntry& entry = At(ref);
    leaf = LeafFor(NameOf(entry), entry.nameLength);
    slot = SlotIn(*m_leaves[leaf], NameOf(entry), entry.nameLength);
    // The Ref itself is compared, so another record with an equal name does not count as found.
    return slot < m_leaves[leaf]->count && m_leaves[leaf]->refs[slot] == ref;
}

void MemberIndex::RemoveFromOrder(Ref ref) {
    size_t li;
    uint32_t slot;
    if (!PlaceOf(ref, li, slot)) return;  // not in the order (cannot happen)
    Leaf* leaf = m_leaves[li];
    memmove(leaf->refs + slot, leaf->refs + slot + 1, (leaf->count - slot - 1) * sizeof(Ref));
    --leaf->count;
    // Empty leaves must not stay: LeafFor reads refs[0] and InsertInOrder reads refs[count - 1]
    // without checking the count.
    if (leaf->count == 0) {
        free(leaf);
        m_leaves.erase(m_leaves.begin() + static_cast<long>(li));
        return;
    }
    // A leaf under a quarter full joins its right neighbour when both fit in half a leaf,
    // so that removals do not leave a long list of nearly empty leaves.
    if (leaf->count < kLeafRefs / 4 && li + 1 < m_leaves.size() &&
        leaf->count + m_leaves[li + 1]->count <= kLeafRefs / 2) {
        Leaf* right = m_leaves[li + 1];
        memcpy(leaf->refs + leaf->count, right->refs, right->count * sizeof(Ref));
        leaf->count += right->count;
        free(right);
        m_leaves.erase(m_leaves.begin() + static_cast<long>(li) + 1);
    }
}
