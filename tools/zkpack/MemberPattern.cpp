#include "MemberPattern.h"

#include "Command.h"
#include "Results.h"
#include "ZkPackage.h"
#include "common/paths.h"

namespace {

// The set at pattern ("[...]", pattern pointing after the '['): whether c is in it; end is
// set after the closing ']', or null when the set is not closed (then '[' is a plain byte).
bool InSet(const char* pattern, char c, const char*& end) {
    bool negate = *pattern == '!' || *pattern == '^';
    if (negate) ++pattern;
    bool found = false;
    const char* p = pattern;
    do {  // a ']' right at the start belongs to the set
        char low = *p, high = *p;
        if (!low) {
            end = nullptr;
            return false;
        }
        if (p[1] == '-' && p[2] && p[2] != ']') {
            high = p[2];
            p += 2;
        }
        if (static_cast<unsigned char>(low) <= static_cast<unsigned char>(c) &&
            static_cast<unsigned char>(c) <= static_cast<unsigned char>(high))
            found = true;
        ++p;
    } while (*p != ']');
    end = p + 1;
    return found != negate;
}

}  // namespace

bool MatchPattern(const char* pattern, const char* name) {
    // On a mismatch only the last '*' takes one byte more: no '*' spans a '/', so an earlier
    // one can never need to.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
            continue;
        }
        const char* next = nullptr;  // the pattern after an element that matches *name
        if (*pattern == '?') {
            if (*name != '/') next = pattern + 1;
        } else if (*pattern == '[') {
            const char* end = nullptr;
            bool in = InSet(pattern + 1, *name, end);
            if (!end) {
                if (*name == '[') next = pattern + 1;  // an unclosed '[' is a plain byte
            } else if (in && *name != '/') {
                next = end;
            }
        } else if (*pattern && *pattern == *name) {
            next = pattern + 1;
        }
        if (next) {
            pattern = next;
            ++name;
            continue;
        }
        if (starPattern && *starName != '/') {
            pattern = starPattern;
            name = ++starName;
            continue;
        }
        return false;
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

MemberSelection::MemberSelection(const std::vector<std::string>& operands, bool normalise) {
    for (const std::string& given : operands) {
        std::string text = given;
        if (normalise && !text.empty()) {
            std::string normal(text.size() + 1, '\0');
            NormalizePath(&normal[0], text.c_str());
            normal.resize(text.size());
            text = normal;
            while (text.compare(0, 2, "./") == 0) text.erase(0, 2);
        }
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        m_patterns.push_back({given, text});
    }
}

bool MemberSelection::Selects(const std::string& name) {
    if (m_patterns.empty()) return true;
    bool selected = false;
    for (Pattern& pattern : m_patterns) {
        // The whole name, or a leading directory of it; a plain name counts as itself even
        // when it holds pattern characters.
        bool match = name == pattern.text || MatchPattern(pattern.text.c_str(), name.c_str());
        for (size_t slash = name.find('/'); !match && slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            std::string directory = name.substr(0, slash);
            match = directory == pattern.text || MatchPattern(pattern.text.c_str(), directory.c_str());
        }
        if (match) pattern.matched = selected = true;
    }
    return selected;
}

std::vector<std::string> MemberSelection::Unmatched() const {
    std::vector<std::string> unmatched;
    for (const Pattern& pattern : m_patterns)
        if (!pattern.matched) unmatched.push_back(pattern.given);
    return unmatched;
}

int ReportUnmatched(const std::string& archive, const MemberSelection& selection, const char* verb,
                    int status) {
    for (const std::string& operand : selection.Unmatched())
        status = Fail(archive, std::string("cannot ") + verb + " " + operand, ZKPRESULT_NOTFOUND);
    return status;
}
