/*
 * Maintains a hash table whose values are only a slot and a member reference; the names themselves
 * are read back from the packages, so a package must stay open until Removed or Clear has dropped
 * its entry. Added and Removed find the entry's slot, adjust the table and recompute the ranks
 * from the set's list, and Find turns a value back into rank, entry and member. Slots stay fixed
 * while ranks shift, so a new order does not touch stored values.
 */
#include "packageset/PackageSetIndex.h"

#include <cstring>

#include "common/NameHash.h"
#include "package/CZkPackage.h"
#include "packageset/CZkFile.h"

namespace {
bool SameName(const PackageEntry& entry, const char* name, size_t length) {
    return MemberIndex::NameLength(entry) == length && memcmp(MemberIndex::NameOf(entry), name, length) == 0;
}
}  // namespace

void PackageSetIndex::Clear() {
    m_table.Clear();
    m_files.clear();
    m_rankOf.clear();
    m_order.clear();
    m_walk = false;
}

// Slots of entries absent from order get SIZE_MAX, which compares behind each real rank. With A in
// slot 0 and B in slot 1, the order B, A gives m_rankOf {1, 0}.
void PackageSetIndex::Reorder(std::vector<CZkFile*> order) {
    m_order = std::move(order);
    for (size_t slot = 0; slot < m_files.size(); ++slot) m_rankOf[slot] = SIZE_MAX;
    for (size_t rank = 0; rank < m_order.size(); ++rank) {
        for (size_t slot = 0; slot < m_files.size(); ++slot)
            if (m_files[slot] == m_order[rank]) m_rankOf[slot] = rank;
    }
}

// A freed slot is reused before the vectors grow, and m_files and m_rankOf grow together. A fresh
// slot has no valid rank until Reorder runs, so Added has to call this first.
uint32_t PackageSetIndex::SlotOf(CZkFile* entry) {
    for (size_t slot = 0; slot < m_files.size(); ++slot)
        if (m_files[slot] == entry) return static_cast<uint32_t>(slot);
    for (size_t slot = 0; slot < m_files.size(); ++slot)
        if (!m_files[slot]) {
            m_files[slot] = entry;
            return static_cast<uint32_t>(slot);
        }
    m_files.push_back(entry);
    m_rankOf.push_back(SIZE_MAX);
    return static_cast<uint32_t>(m_files.size() - 1);
}

const PackageEntry& PackageSetIndex::MemberOf(const Value& value) const {
    return m_files[value.slot]->Package()->Members().At(value.member);
}

template <class Fn>
void PackageSetIndex::EachMember(CZkFile* entry, Fn fn) {
    const MemberIndex& members = entry->Package()->Members();
    members.ForEachHashed([&](uint32_t hash, MemberIndex::Ref ref) { fn(hash, ref, members.At(ref)); });
}

void PackageSetIndex::Added(CZkFile* entry, const std::list<CZkFile*>& entries) {
    uint32_t slot = SlotOf(entry);
    Reorder(std::vector<CZkFile*>(entries.begin(), entries.end()));
    size_t rank = m_rankOf[slot];
    // With the room reserved, no insert below can fail.
    if (m_walk || !m_table.Reserve(m_table.Size() + entry->Package()->Members().Count())) {
        // Rebuild also serves as the retry when an earlier change left the index walking.
        Rebuild();
        return;
    }
    // Names are unique within a package, so into an empty table they go without a lookup.
    bool empty = m_table.Size() == 0;
    EachMember(entry, [&](uint32_t hash, MemberIndex::Ref ref, const PackageEntry& member) {
        if (empty) {
            m_table.Insert(hash, Value{ref, slot});
            return;
        }
        const char* name = MemberIndex::NameOf(member);
        size_t length = MemberIndex::NameLength(member);
        auto* found = m_table.Find(hash, [&](const Value& v) { return SameName(MemberOf(v), name, length); });
        // If the new entry has rank 1, a name held at rank 2 moves to it, while one held at rank 0
        // stays.
        if (!found) {
            m_table.Insert(hash, Value{ref, slot});
        } else if (m_rankOf[found->value.slot] > rank) {
            found->value = Value{ref, slot};  // the new entry comes first in the search
        }
    });
}

// The entry's package must still be open here: its members are enumerated, and comparing names
// goes through m_files[slot], so the slot is freed only after the loop.
void PackageSetIndex::Removed(CZkFile* entry, const std::list<CZkFile*>& entries) {
    uint32_t slot = SlotOf(entry);
    std::vector<CZkFile*> rest;
    for (CZkFile* other : entries)
        if (other != entry) rest.push_back(other);
    // While walking, the table is empty, so no value refers to the slot and it can be freed at
    // once.
    if (m_walk) {
        m_files[slot] = nullptr;
        Reorder(std::move(rest));
        Rebuild();
        return;
    }
    // Each name the entry answered goes to the next entry that holds it, or leaves the table.
    EachMember(entry, [&](uint32_t hash, MemberIndex::Ref, const PackageEntry& member) {
        const char* name = MemberIndex::NameOf(member);
        size_t length = MemberIndex::NameLength(member);
        auto same = [&](const Value& v) { return SameName(MemberOf(v), name, length); };
        auto* found = m_table.Find(hash, same);
        // A name answered by an earlier entry is not affected by this one leaving.
        if (!found || found->value.slot != slot) return;
        for (CZkFile* other : rest) {
            MemberIndex::Ref ref = other->Package()->Members().Find(name, length, hash);
            if (ref) {
                found->value = Value{ref, SlotOf(other)};
                return;
            }
        }
        m_table.Erase(hash, same);
    });
    m_files[slot] = nullptr;
    Reorder(std::move(rest));
}

void PackageSetIndex::Rebuild() {
    m_table.Clear();
    size_t count = 0;
    for (CZkFile* entry : m_order) count += entry->Package()->Members().Count();
    // count is an upper limit, since a name held by two packages is counted twice but stored once.
    m_walk = !m_table.Reserve(count);
    if (m_walk) return;
    for (CZkFile* entry : m_order) {
        uint32_t slot = SlotOf(entry);
        EachMember(entry, [&](uint32_t hash, MemberIndex::Ref ref, const PackageEntry& member) {
            const char* name = MemberIndex::NameOf(member);
            size_t length = MemberIndex::NameLength(member);
            // Entries go in search order, so a name already there has its first holder.
            if (!m_table.Find(hash, [&](const Value& v) { return SameName(MemberOf(v), name, length); }))
                m_table.Insert(hash, Value{ref, slot});
        });
    }
}

bool PackageSetIndex::Find(const char* name, size_t length, Holder& holder) const {
    // The same hash serves the table and each package's own index, so NameHash must agree with the
    // hashes that ForEachHashed reports.
    uint32_t hash = NameHash(name, length);
    if (m_walk) {
        for (size_t rank = 0; rank < m_order.size(); ++rank) {
            const MemberIndex& members = m_order[rank]->Package()->Members();
            if (MemberIndex::Ref ref = members.Find(name, length, hash)) {
                holder = Holder{rank, m_order[rank], &members.At(ref)};
                return true;
            }
        }
        return false;
    }
    auto* found = m_table.Find(hash, [&](const Value& v) { return SameName(MemberOf(v), name, length); });
    if (!found) return false;
    holder = Holder{m_rankOf[found->value.slot], m_files[found->value.slot], &MemberOf(found->value)};
    return true;
}
