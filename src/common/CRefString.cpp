/*
 * Keeps text in a counted heap block that copies of a string share until one of them changes.
 * m_chars points just past the block's header, so copying usually only raises the count, and a
 * change that writes characters first goes through MakeUnique to get a block of its own. Release
 * gives up one hold, frees the block with the last one, and puts the string back on the shared
 * empty text.
 */
#include "common/CRefString.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/platform.h"

namespace {
// The shared empty text: every empty CRefString points here and its count never changes.
struct EmptyText {
    // The fields before chars must match the layout of Header, because length() on an empty string
    // reads them through header().
    int32_t refs;
    int32_t length;
    int32_t capacity;
    char chars[4];
};
EmptyText g_empty = {-1, 0, 0, {0, 0, 0, 0}};
// The count is changed by other threads' interlocked operations, so it is read atomically too.
int32_t Refs(const volatile int32_t& refs) { return __atomic_load_n(&refs, __ATOMIC_RELAXED); }
}  // namespace

bool CRefString::IsSharedEmpty() const { return m_chars == g_empty.chars; }

CRefString::CRefString() : m_chars(g_empty.chars) {}

CRefString::CRefString(const char* text) : m_chars(g_empty.chars) {
    if (text) Assign(text, strlen(text));
}

// Starts on the empty text because the assignment releases whatever m_chars points to.
CRefString::CRefString(const CRefString& other) : m_chars(g_empty.chars) { *this = other; }

CRefString::~CRefString() { Release(); }

size_t CRefString::length() const { return static_cast<size_t>(header()->length); }

void CRefString::Release() {
    if (!IsSharedEmpty()) {
        Header* h = header();
        if (Refs(h->refs) < 0 || zkplat::AtomicDecrement(&h->refs) <= 0) free(h);
    }
    m_chars = g_empty.chars;
}

CRefString& CRefString::operator=(const CRefString& other) {
    if (m_chars == other.m_chars) return *this;
    if (other.IsSharedEmpty()) {
        Release();
    } else if (Refs(other.header()->refs) < 0) {
        // A negative count marks a block that is not shared, so the text itself is copied.
        Assign(other.m_chars, other.length());
    } else {
        zkplat::AtomicIncrement(&other.header()->refs);
        Release();
        m_chars = other.m_chars;
    }
    return *this;
}

CRefString& CRefString::operator=(const char* text) {
    if (!text) {
        Release();
    } else {
        Assign(text, strlen(text));
    }
    return *this;
}

void CRefString::MakeUnique(size_t capacity) {
    size_t len = length();
    if (capacity < len) capacity = len;
    if (!IsSharedEmpty() && Refs(header()->refs) == 1 &&
        static_cast<size_t>(header()->capacity) >= capacity)
        return;
    Header* h = static_cast<Header*>(malloc(sizeof(Header) + capacity + 1));
    if (!h) throw std::bad_alloc();  // like any allocation of the standard containers
    h->refs = 1;
    h->length = static_cast<int32_t>(len);
    h->capacity = static_cast<int32_t>(capacity);
    char* chars = reinterpret_cast<char*>(h + 1);
    memcpy(chars, m_chars, len);
    chars[len] = '\0';
    // Released only now, since the old block was the source of the copy.
    Release();
    m_chars = chars;
}

void CRefString::Assign(const char* text, size_t count) {
    if (count == 0) {
        Release();
        return;
    }
    if (text >= m_chars && text <= m_chars + length()) {  // assigning a part of itself
        CRefString copy;
        // Copied out first, as Truncate can free the block that text points into. The count stops
        // at the terminator: in "abcdef", offset 2 with count 10 gives "cdef".
        copy.Assign(text, count < strlen(text) ? count : strlen(text));
        *this = copy;
        return;
    }
    // Emptied first so that MakeUnique has no old text to carry over; if it throws, the string is
    // left empty.
    Truncate(0);
    MakeUnique(count);
    memcpy(m_chars, text, count);
    m_chars[count] = '\0';
    header()->length = static_cast<int32_t>(count);
}

void CRefString::Append(const char* text) {
    if (!text || !*text) return;
    if (text >= m_chars && text <= m_chars + length()) {  // appending a part of itself
        CRefString copy(text);
        Append(copy.c_str());
        return;
    }
    size_t len = length();
    size_t add = strlen(text);
    size_t need = len + add;
    size_t cap = IsSharedEmpty() ? 0 : static_cast<size_t>(header()->capacity);
    // Growth adds half of the need: "abcd" with capacity 4 plus "ef" needs 6 and gets 9, so three
    // more characters fit without a new block while it is unshared.
    MakeUnique(need > cap ? need + need / 2 : cap);
    memcpy(m_chars + len, text, add);
    m_chars[need] = '\0';
    header()->length = static_cast<int32_t>(need);
}

void CRefString::Append(char c) {
    char text[2] = {c, '\0'};
    Append(text);
}

void CRefString::Truncate(size_t count) {
    if (count >= length()) return;
    if (count == 0) {
        Release();
        return;
    }
    // Detaches the string from other holders before the terminator is written into the block.
    MakeUnique(length());
    m_chars[count] = '\0';
    header()->length = static_cast<int32_t>(count);
}

int CRefString::Compare(const CRefString& other) const {
    return zkplat::CompareText(m_chars, other.m_chars);
}
