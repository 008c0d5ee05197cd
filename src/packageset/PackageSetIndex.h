// Which entry of the package set holds a name: one table from every member name of the
// open packages to the first entry in search order whose package holds it, so that a
// lookup asks one table instead of every package. It is brought up to date when an entry
// is added or removed (the set changes only while no other thread is inside the library).
// When memory for the table runs out, lookups ask every entry in search order instead (the
// same answers, slower), and the table is built again at the next change.
#ifndef ZK_PACKAGESET_PACKAGESETINDEX_H
#define ZK_PACKAGESET_PACKAGESETINDEX_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "common/HashSlots.h"

class CZkFile;
struct PackageEntry;

class PackageSetIndex {
public:
    // The holder of a name: its place in the search order, the entry and the member.
    struct Holder {
        size_t rank;
        CZkFile* file;
        const PackageEntry* member;
    };

    // entries is the set's list after the entry was added to it (or before it is removed).
    void Added(CZkFile* entry, const std::list<CZkFile*>& entries);
    void Removed(CZkFile* entry, const std::list<CZkFile*>& entries);
    void Clear();

    // The first entry whose package holds the normalised name; false if none does.
    bool Find(const char* name, size_t length, Holder& holder) const;
    // The entries in search order, as of the last change.
    const std::vector<CZkFile*>& Order() const { return m_order; }

    size_t Bytes() const { return m_table.Bytes(); }
    // Whether lookups ask every entry, the table having found no memory at the last change.
    bool Walking() const { return m_walk; }

private:
    struct Value {
        uint32_t member;  // the member's reference in its package's index
        uint32_t slot;    // the entry's place in m_files
    };
    // The search order and the slots of the entries (slots are reused once free).
    void Reorder(std::vector<CZkFile*> order);
    uint32_t SlotOf(CZkFile* entry);
    const PackageEntry& MemberOf(const Value& value) const;
    template <class Fn>
    static void EachMember(CZkFile* entry, Fn fn);
    // Builds the table afresh from every entry; without memory for it, m_walk is set.
    void Rebuild();

    HashSlots<Value> m_table;
    std::vector<CZkFile*> m_files;   // by slot; null when free
    std::vector<size_t> m_rankOf;    // by slot: place in the search order
    std::vector<CZkFile*> m_order;
    bool m_walk = false;  // the table is empty for want of memory: Find asks every entry
};

#endif
