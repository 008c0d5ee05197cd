#include "Damage.h"

#include <cstdio>

#include "ZkPackage.h"
#include "common/Codec.h"

#include "Results.h"

void Damage::Add(const std::string& file, const std::string& text, int result) {
    m_faults.push_back({file, text, result});
    Fail(file, text, result);
}

// On standard error, beside the faults: standard output may carry a JSON view.
void Damage::Note(const std::string& file, const std::string& text) {
    m_notes.push_back({file, text, ZKPRESULT_OK});
    std::fprintf(stderr, "zkpack: %s: %s\n", file.c_str(), text.c_str());
}

std::string BlockLabel(size_t block, const std::string& member) {
    return "block " + std::to_string(block) + " of " + member;
}

std::string ShownName(const std::string& name) {
    std::string shown = "\"";
    for (unsigned char c : name) {
        char escaped[5];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit) {
    // Never sized by the record: a damaged one may claim gigabytes.
    std::string out(limit, '\0');
    size_t length = out.size();
    // zlib judges, whatever the library's backend: libdeflate also reads a few invalid
    // streams that zlib refuses, and those are damage in both builds.
    int z = zkcodec::zlib::Inflate(&out[0], &length, stream.data(), stream.size());
    if (z == zkcodec::kBufError && stream.size() > 0 && length == out.size())
        return "inflates to more than " + std::to_string(out.size()) + " bytes, its record says " +
               std::to_string(expected);
    if (z != zkcodec::kOk) {
        std::string problem = "does not inflate (zlib error " + std::to_string(z) + ")";
        size_t read = out.size();
        if (zkcodec::Inflate(&out[0], &read, stream.data(), stream.size()) == zkcodec::kOk)
            problem += "; libdeflate reads " + std::to_string(read) +
                       " bytes from it, so only the library's zlib build refuses it";
        return problem;
    }
    if (length != expected)
        return "inflates to " + std::to_string(length) + " bytes, its record says " +
               std::to_string(expected);
    return std::string();
}
