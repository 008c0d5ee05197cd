// The --json output of the listing commands: one JSON document on standard output, written
// as it goes. Texts are UTF-8; a byte that is not part of valid UTF-8 (a name in another
// code page) is written as the lone surrogate \udcXX of byte XX, which Python's
// surrogateescape turns back into the byte. Numbers are written as integers.
#ifndef ZKPACK_JSONWRITER_H
#define ZKPACK_JSONWRITER_H

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    explicit JsonWriter(FILE* out = stdout) : m_out(out) {}
    // Ends the document with a newline.
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next value inside an object.
    JsonWriter& Key(const std::string& key);

    JsonWriter& String(const std::string& text);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
    JsonWriter& Number(T value) {
        if (std::is_signed<T>::value)
            return Raw(std::to_string(static_cast<long long>(value)));
        return Raw(std::to_string(static_cast<unsigned long long>(value)));
    }

    // Key and value at once.
    JsonWriter& Field(const std::string& key, const std::string& text) { return Key(key).String(text); }
    JsonWriter& Field(const std::string& key, const char* text) { return Key(key).String(text); }
    JsonWriter& Field(const std::string& key, bool value) { return Key(key).Bool(value); }
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
    JsonWriter& Field(const std::string& key, T value) {
        return Key(key).Number(value);
    }

    // text as a JSON string literal, quotes included.
    static std::string Quote(const std::string& text);

private:
    JsonWriter& Raw(const std::string& token);
    void Separate();

    FILE* m_out;
    std::vector<bool> m_empty;  // per open object or array: nothing written in it yet
    bool m_afterKey = false;
    bool m_written = false;
};

#endif
