/*
 * Reads, formats and writes the publish manifest, with the same path and digest checks on both
 * sides so that text made here can be read back. ReadManifest splits each line into its three
 * fields and checks them in turn; WriteManifest has FormatManifest build the complete text before
 * it touches the file. Results reach the caller's output only on success. The order of entries is
 * neither checked nor changed here, so the caller supplies it.
 */
#include "PakManifest.h"

#include <set>

#include "DiskFiles.h"

const char kManifestPath[] = "pak/manifest.txt";
const char kManifestIndexPath[] = "PXCategroy/pak_index.dat";

namespace {

bool IsLowerHexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Decimal without sign or leading zeros (but "0"), within 64 bits.
bool ParseSize(const std::string& text, uint64_t& size) {
    // Twenty digits is the length of the largest 64-bit number. Refusing leading zeros leaves one
    // spelling for each size, the one std::to_string writes.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since the product could already have wrapped. For
        // 18446744073709551616 the last step has value 1844674407370955161 and digit 6; the limit
        // is then 1844674407370955160, so it is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    size = value;
    return true;
}

}  // namespace

bool IsManifestPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    for (unsigned char c : path)
        if (c <= ' ' || c == 0x7f || c == '\\' || c == ':') return false;
    size_t start = 0;
    // The test is <= so that a trailing '/' is seen: for "pak/" start reaches 4, the size, and the
    // empty component found there refuses the path. For "pak" start also becomes 4, past the size
    // of 3, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

bool ReadManifest(const std::string& file, std::vector<ManifestEntry>& out, std::string& error) {
    std::string text;
    if (!ReadWholeFile(file, text)) {
        error = file + ": cannot read the manifest";
        return false;
    }
    std::vector<ManifestEntry> entries;
    std::set<std::string> seen;
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        auto bad = [&](const char* what) {
            error = file + ":" + std::to_string(line) + ": " + what;
            return false;
        };
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return bad("the line does not end with a newline");
        std::string row = text.substr(start, end - start);
        start = end + 1;
        size_t first = row.find(' ');
        // Without a first space npos is passed on; npos + 1 would wrap to 0 and search the row
        // from its beginning.
        size_t second = first == std::string::npos ? first : row.find(' ', first + 1);
        // Exactly two spaces must be present, so an empty line, a doubled separator next to three
        // fields or a trailing space is refused here.
        if (second == std::string::npos || row.find(' ', second + 1) != std::string::npos)
            return bad("not PATH SIZE SHA256 separated by single spaces");
        ManifestEntry entry;
        entry.path = row.substr(0, first);
        entry.sha256 = row.substr(second + 1);
        if (!IsManifestPath(entry.path)) return bad("the path is not a relative path of the game");
        if (!ParseSize(row.substr(first + 1, second - first - 1), entry.size))
            return bad("the size is not a decimal number of bytes");
        if (!IsLowerHexDigest(entry.sha256)) return bad("the SHA-256 is not 64 lowercase hex digits");
        if (!seen.insert(entry.path).second) return bad("the path is listed twice");
        entries.push_back(std::move(entry));
    }
    // Swapped in only after the last line has passed, so a refused manifest leaves out as it was.
    out.swap(entries);
    return true;
}

bool FormatManifest(const std::vector<ManifestEntry>& entries, std::string& text, std::string& error) {
    std::string result;
    std::set<std::string> seen;
    for (const ManifestEntry& entry : entries) {
        // The size needs no check, as each uint64_t printed in decimal is accepted by ParseSize.
        // No entries at all give an empty text, which ReadManifest accepts as an empty list.
        if (!IsManifestPath(entry.path) || !IsLowerHexDigest(entry.sha256) ||
            !seen.insert(entry.path).second) {
            error = "cannot list \"" + entry.path + "\" in the manifest";
            return false;
        }
        result += entry.path + ' ' + std::to_string(entry.size) + ' ' + entry.sha256 + '\n';
    }
    text.swap(result);
    return true;
}

bool WriteManifest(const std::string& file, const std::vector<ManifestEntry>& entries, std::string& error) {
    std::string text;
    if (!FormatManifest(entries, text, error)) return false;
    if (!WriteFileDurably(file, text)) {
        error = file + ": cannot write the manifest";
        return false;
    }
    return true;
}
