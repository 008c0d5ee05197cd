// The library's narrow text for names and paths held in objects: one pointer to the
// characters, with a header (reference count, length, capacity) standing just before them.
// Copies share the characters; a change first makes a private copy when they are shared.
#ifndef ZK_COMMON_CREFSTRING_H
#define ZK_COMMON_CREFSTRING_H

#include <cstddef>
#include <cstdint>

class CRefString {
public:
    CRefString();
    CRefString(const char* text);  // NOLINT: implicit like the texts it stands for
    CRefString(const CRefString& other);
    CRefString& operator=(const CRefString& other);
    CRefString& operator=(const char* text);
    ~CRefString();

    const char* c_str() const { return m_chars; }
    size_t length() const;
    bool empty() const { return length() == 0; }

    void Assign(const char* text, size_t count);
    void Append(const char* text);
    void Append(char c);
    // Characters beyond the first count are dropped.
    void Truncate(size_t count);

    int Compare(const CRefString& other) const;
    bool operator==(const CRefString& other) const { return Compare(other) == 0; }
    bool operator!=(const CRefString& other) const { return Compare(other) != 0; }
    bool operator<(const CRefString& other) const { return Compare(other) < 0; }

private:
    struct Header {
        volatile int32_t refs;  // < 0: this text is copied, not shared
        int32_t length;
        int32_t capacity;
    };
    Header* header() const { return reinterpret_cast<Header*>(m_chars) - 1; }
    bool IsSharedEmpty() const;
    void Release();
    // Makes the characters private with room for capacity characters, keeping the text.
    void MakeUnique(size_t capacity);

    char* m_chars;
};

#endif
