#include "Damage.h"

#include "common/Codec.h"

#include "Results.h"

void Damage::Add(const std::string& file, const std::string& text, int result) {
    m_faults.push_back({file, text, result});
    Fail(file, text, result);
}

std::string BlockLabel(size_t block, const std::string& member) {
    return "block " + std::to_string(block) + " of " + member;
}

std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit) {
    std::string out(limit > expected ? limit : expected, '\0');
    size_t length = out.size();
    int z = zkcodec::Inflate(&out[0], &length, stream.data(), stream.size());
    if (z == zkcodec::kBufError && stream.size() > 0 && length == out.size())
        return "inflates to more than " + std::to_string(out.size()) + " bytes, its record says " +
               std::to_string(expected);
    if (z != zkcodec::kOk) return "does not inflate (zlib error " + std::to_string(z) + ")";
    if (length != expected)
        return "inflates to " + std::to_string(length) + " bytes, its record says " +
               std::to_string(expected);
    return std::string();
}
