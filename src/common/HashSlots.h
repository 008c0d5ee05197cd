// An open-addressing table over 32-bit name hashes (linear probing in Robin Hood order,
// deletion by backward shift, so there are no tombstones). A slot holds a hash and a small
// value; the names themselves stay with their owner, so lookups take a test that says
// whether a value is the name looked for. The home slot of a hash is hash x capacity / 2^32,
// so the capacity needs no power of two and the table can be sized close to its contents.
#ifndef ZK_COMMON_HASHSLOTS_H
#define ZK_COMMON_HASHSLOTS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

template <class Value>
class HashSlots {
public:
    struct Slot {
        uint32_t hash;  // 0: empty
        Value value;
    };

    HashSlots() = default;
    ~HashSlots() { free(m_slots); }
    HashSlots(const HashSlots&) = delete;
    HashSlots& operator=(const HashSlots&) = delete;

    void Clear() {
        free(m_slots);
        m_slots = nullptr;
        m_capacity = 0;
        m_size = 0;
    }

    // Room for count values without growing; false when memory runs out.
    bool Reserve(size_t count) {
        size_t wanted = count + count / 7 + 8;  // at most 7/8 full
        return wanted <= m_capacity || Rehash(wanted);
    }

    // The slot of the value with this hash for which same(value) is true, or null.
    template <class Same>
    Slot* Find(uint32_t hash, Same same) const {
        if (!m_size) return nullptr;
        size_t pos = Home(hash);
        for (size_t dist = 0;; ++dist) {
            Slot& s = m_slots[pos];
            if (s.hash == 0 || Distance(s.hash, pos) < dist) return nullptr;
            if (s.hash == hash && same(s.value)) return &s;
            pos = Next(pos);
        }
    }

    // Adds a value that is not in the table; false when memory runs out.
    bool Insert(uint32_t hash, const Value& value) {
        if ((m_size + 1) * 8 > m_capacity * 7 && !Rehash(m_capacity + m_capacity / 2 + 16)) return false;
        Place(Slot{hash, value});
        ++m_size;
        return true;
    }

    // Removes the value with this hash for which same(value) is true; false if absent.
    template <class Same>
    bool Erase(uint32_t hash, Same same) {
        Slot* found = Find(hash, same);
        if (!found) return false;
        size_t pos = static_cast<size_t>(found - m_slots);
        for (size_t next = Next(pos); m_slots[next].hash && Distance(m_slots[next].hash, next) > 0;
             next = Next(next)) {
            m_slots[pos] = m_slots[next];
            pos = next;
        }
        m_slots[pos].hash = 0;
        --m_size;
        return true;
    }

    // fn(hash, value) for every value, in slot order.
    template <class Fn>
    void ForEach(Fn fn) const {
        for (size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i].hash) fn(m_slots[i].hash, m_slots[i].value);
    }

    size_t Size() const { return m_size; }
    size_t Bytes() const { return m_capacity * sizeof(Slot); }

private:
    size_t Home(uint32_t hash) const {
        return static_cast<size_t>((static_cast<uint64_t>(hash) * m_capacity) >> 32);
    }
    size_t Next(size_t pos) const { return pos + 1 == m_capacity ? 0 : pos + 1; }
    size_t Distance(uint32_t hash, size_t pos) const {
        size_t home = Home(hash);
        return pos >= home ? pos - home : pos + m_capacity - home;
    }

    void Place(Slot slot) {
        size_t pos = Home(slot.hash);
        for (size_t dist = 0;; ++dist) {
            Slot& s = m_slots[pos];
            if (s.hash == 0) {
                s = slot;
                return;
            }
            size_t theirs = Distance(s.hash, pos);
            if (theirs < dist) {  // the poorer one takes the slot and the other moves on
                Slot moved = s;
                s = slot;
                slot = moved;
                dist = theirs;
            }
            pos = Next(pos);
        }
    }

    bool Rehash(size_t capacity) {
        Slot* fresh = static_cast<Slot*>(calloc(capacity, sizeof(Slot)));
        if (!fresh) return false;
        Slot* old = m_slots;
        size_t oldCapacity = m_capacity;
        m_slots = fresh;
        m_capacity = capacity;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].hash) Place(old[i]);
        free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

#endif
