/*
 * Turns manifest entries into a PublishedGame, refusing the manifest at the first entry that
 * breaks a rule. The index entry must come first; each later entry has its path, its name's
 * uniqueness and its hash and size checked, in that order, before it is added. Messages show paths
 * in escaped form, because they quote text from the manifest.
 */
#include "PublishedGame.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

const char* const kPublishedIndexPath = "PXCategroy/pak_index.dat";

namespace {

// Longest pak name: its download list line "NAME[SIZE SHA256]" (at most 10 digits, a space,
// 64 digits and the brackets) stays within the 259 characters the client reads as one line.
constexpr size_t kMaxPakName = 259 - 77;
// Data packs address their bytes with 32-bit offsets.
constexpr uint64_t kMaxPakSize = 0xFFFFFFFFull;

// Upper case is refused, not converted. The cast matters because isdigit is undefined for negative
// char values.
bool IsLowerHex(const std::string& text, size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The entry's path as the manifest gives it, made printable for a message.
std::string Shown(const std::string& path) {
    // Bytes outside printable ASCII become a hex escape, so an escape character shows as \x1b and
    // cannot act on the terminal.
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool CheckHashAndSize(const ManifestEntry& entry, std::string& error) {
    if (!IsLowerHex(entry.sha256, 64)) {
        error = "'" + Shown(entry.path) + "': the SHA-256 is not 64 lowercase hex digits";
        return false;
    }
    // 4294967295 bytes still pass, one more does not. The index entry is held to the same limit.
    if (entry.size > kMaxPakSize) {
        error = "'" + Shown(entry.path) + "': " + std::to_string(entry.size) +
                " bytes is more than a pak file can hold";
        return false;
    }
    return true;
}

}  // namespace

bool IsPlainPakName(const std::string& name) {
    // The lower bound refuses a bare ".pak" and keeps the subtraction below from wrapping. The
    // upper bound comes to 182 characters.
    if (name.size() <= 4 || name.size() > kMaxPakName) return false;
    size_t stem = name.size() - 4;
    if (Lower(name.substr(stem)) != ".pak") return false;
    for (size_t i = 0; i < stem; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Neither '.' nor a slash passes in the stem, so "a.b.pak" and "../a.pak" are both
        // refused.
        if (!std::isalnum(c) && !std::strchr("-_+~", c)) return false;
    }
    return true;
}

// The game is reset first and filled while checking, so after a false return it may hold the
// entries accepted so far; use it only on true.
bool CheckPublishedManifest(const std::vector<ManifestEntry>& entries, PublishedGame& game,
                            std::string& error) {
    game = PublishedGame();
    if (entries.empty() || entries[0].path != kPublishedIndexPath) {
        error = std::string("the first entry is not the category index ") + kPublishedIndexPath;
        return false;
    }
    if (!CheckHashAndSize(entries[0], error)) return false;
    game.index = {entries[0].path, "", entries[0].size, entries[0].sha256};
    std::set<std::string> seen;  // pak names in lower case
    for (size_t i = 1; i < entries.size(); ++i) {
        const ManifestEntry& entry = entries[i];
        const std::string prefix = "pak/";
        // A path without the prefix gives an empty name, which IsPlainPakName refuses for its
        // length, so both faults share one message.
        std::string name = entry.path.compare(0, prefix.size(), prefix) == 0
                               ? entry.path.substr(prefix.size())
                               : std::string();
        if (!IsPlainPakName(name)) {
            error = "'" + Shown(entry.path) +
                    "' is not pak/NAME.pak with a plain NAME (letters, digits, '-', '_', '+', '~')";
            return false;
        }
        // The set holds the lower-case form, so "pak/A.pak" after "pak/a.pak" is refused, while
        // the game keeps each name as written.
        if (!seen.insert(Lower(name)).second) {
            error = "'" + Shown(entry.path) + "' is listed twice (names are compared in any case)";
            return false;
        }
        if (!CheckHashAndSize(entry, error)) return false;
        game.paks.push_back({entry.path, name, entry.size, entry.sha256});
    }
    return true;
}
