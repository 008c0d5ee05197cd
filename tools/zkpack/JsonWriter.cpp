/*
 * Writes JSON tokens straight to a FILE as the calls come in, putting in the commas itself. Keys
 * and values go through Raw, which has Separate decide whether a comma is due, from a stack with
 * one flag per open object or array and from the after-key flag. Each End must match an open
 * Begin, because it pops that stack.
 */
#include "JsonWriter.h"

namespace {

// The length of the valid UTF-8 sequence at text[i] (shortest forms, no surrogates, at most
// U+10FFFF), or 0 when the byte there starts none.
size_t Utf8Length(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // ASCII gives 1 and a byte that cannot lead gives 0; a sequence cut off by the end of the text
    // also gives 0, before a byte past it is read.
    if (length <= 1 || i + length > text.size()) return length <= 1 ? length : 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next >= 0x90))
        return 0;  // an overlong form, a surrogate, or beyond U+10FFFF
    return length;
}

}  // namespace

JsonWriter::~JsonWriter() {
    if (m_written) std::fputc('\n', m_out);
}

std::string JsonWriter::Quote(const std::string& text) {
    std::string out = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = Utf8Length(text, i);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", c);
            out += escape;
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

void JsonWriter::Separate() {
    // The key already took the comma, so its value takes none.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.empty()) {
        if (!m_empty.back()) std::fputc(',', m_out);
        m_empty.back() = false;
    }
}

JsonWriter& JsonWriter::Raw(const std::string& token) {
    Separate();
    std::fputs(token.c_str(), m_out);
    m_written = true;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    // Raw runs before the push so that the comma is settled in the enclosing level, not the new
    // one.
    Raw("{");
    m_empty.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    m_empty.pop_back();
    std::fputc('}', m_out);
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Raw("[");
    m_empty.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    m_empty.pop_back();
    std::fputc(']', m_out);
    return *this;
}

JsonWriter& JsonWriter::Key(const std::string& key) {
    Raw(Quote(key) + ":");
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(const std::string& text) { return Raw(Quote(text)); }

JsonWriter& JsonWriter::Bool(bool value) { return Raw(value ? "true" : "false"); }

JsonWriter& JsonWriter::Null() { return Raw("null"); }
