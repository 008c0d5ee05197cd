/*
 * Counts each fault while handing it to Fail, and checks a zlib stream by inflating it whole and
 * comparing the length with the one recorded.
 */
#include "Faults.h"

#include <zlib.h>

#include "Results.h"

void Faults::Add(const std::string& file, const std::string& text, int result) {
    ++m_count;
    Fail(file, text, result);
}

std::string BlockLabel(size_t block, const std::string& member) {
    return "block " + std::to_string(block) + " of " + member;
}

std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit) {
    // Room beyond expected lets an overlong stream be told by its true size: with expected 100 and
    // limit 4096, one of 150 bytes "inflates to 150 bytes".
    std::string out(limit > expected ? limit : expected, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    int z = uncompress(reinterpret_cast<Bytef*>(&out[0]), &length,
                       reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size()));
    // Only a full buffer shows that more output was waiting.
    if (z == Z_BUF_ERROR && stream.size() > 0 && length == out.size())
        return "inflates to more than " + std::to_string(out.size()) + " bytes, its record says " +
               std::to_string(expected);
    if (z != Z_OK) return "does not inflate (zlib error " + std::to_string(z) + ")";
    if (length != expected)
        return "inflates to " + std::to_string(length) + " bytes, its record says " +
               std::to_string(expected);
    return std::string();
}
