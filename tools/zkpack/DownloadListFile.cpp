/*
 * Keeps the download list in memory as a map from lower-case name to ListedPak and adds lines to
 * the file on disk. Read and Append both pass each line through Take, so a line just appended is
 * found under the same rules as one read back later. Read empties the map and fills it from the
 * file; Append changes it only after the new lines are synced.
 */
#include "DownloadListFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/platform.h"
#include "common/platform_files.h"
#include "pak/PakPaths.h"

namespace {

// The client reads the list with a buffer of 260 characters: pieces of at most 259.
constexpr size_t kClientPiece = 259;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "SIZE SHA256]" after the '[' of a line that fetch wrote (a trailing '\r' allowed).
bool ParseDescription(const std::string& rest, uint64_t& size, std::string& sha256) {
    // At least one digit and at most 20 may stand before the space, 20 being the length of the
    // largest 64-bit number.
    size_t space = rest.find(' ');
    if (space == std::string::npos || space == 0 || space > 20) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < space; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
        uint64_t next = value * 10 + static_cast<uint64_t>(rest[i] - '0');
        // A product that wraps no longer divides back to value: for 18446744073709551616 the last
        // step takes 1844674407370955161 to 0, and 0 / 10 differs, so the line counts as not
        // described.
        if (next / 10 != value) return false;
        value = next;
    }
    std::string tail = rest.substr(space + 1);
    if (!tail.empty() && tail.back() == '\r') tail.pop_back();
    // 64 hex digits and the ']' make 65. Capital hex digits are refused below, and size and sha256
    // are set only once everything has passed.
    if (tail.size() != 65 || tail.back() != ']') return false;
    tail.pop_back();
    for (char c : tail)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    size = value;
    sha256 = tail;
    return true;
}

std::string SystemError() { return std::strerror(errno); }

}  // namespace

// Adds one line to the map, replacing an earlier entry of the same name. Because the extension is
// taken from the first '.', "a.PAK[" is kept while "a.b.pak[" is skipped. A line whose description
// does not parse is still kept, with described false.
void DownloadListFile::Take(const std::string& line) {
    size_t bracket = line.find('[');
    if (bracket == std::string::npos) return;
    ListedPak pak;
    pak.name = line.substr(0, bracket);
    // The client passes on names without a '.' or with ".pak" from their first '.'.
    size_t dot = pak.name.find('.');
    if (dot != std::string::npos && !EqualIgnoringAsciiCase(pak.name.c_str() + dot, ".pak"))
        return;
    pak.described = ParseDescription(line.substr(bracket + 1), pak.size, pak.sha256);
    m_paks[Lower(pak.name)] = pak;
}

bool DownloadListFile::Read(std::string& error) {
    m_paks.clear();
    std::unique_ptr<zkplat::ReadOnlyFile> list = zkplat::OpenReadOnly(m_path.c_str());
    if (!list) {
        if (errno == ENOENT) return true;
        error = SystemError();
        return false;
    }
    std::string piece;
    char buffer[1 << 16];
    size_t got;
    uint64_t at = 0;
    int64_t length = list->Length();
    bool failed = length < 0;
    while (!failed && at < static_cast<uint64_t>(length) &&
           (got = list->ReadAt(buffer, sizeof buffer, at)) > 0) {
        at += got;
        for (size_t i = 0; i < got; ++i) {
            piece += buffer[i];
            // The newline counts towards the 259: a line of 300 characters is taken as a piece of
            // 259 and one of 41. A line of exactly 259 leaves its newline as an empty piece, which
            // Take ignores for want of a '['.
            if (buffer[i] == '\n' || piece.size() == kClientPiece) {
                if (piece.back() == '\n') piece.pop_back();
                Take(piece);
                piece.clear();
            }
        }
    }
    // A read that stops before the length seen at the start is a failure; the map then keeps the
    // lines taken up to that point.
    if (failed || at < static_cast<uint64_t>(length)) {
        error = "cannot be read";
        return false;
    }
    if (!piece.empty()) Take(piece);
    return true;
}

const ListedPak* DownloadListFile::Find(const std::string& name) const {
    auto found = m_paks.find(Lower(name));
    return found == m_paks.end() ? nullptr : &found->second;
}

std::string DownloadListFile::LineFor(const std::string& name, uint64_t size,
                                      const std::string& sha256) {
    return name + "[" + std::to_string(size) + " " + sha256 + "]";
}

bool DownloadListFile::Append(const std::vector<std::string>& lines, std::string& error) {
    if (lines.empty()) return true;
    zkplat::PathInfo info;
    // Asked before the open, which may itself make the file; a new file needs its directory synced
    // as well.
    bool existed = zkplat::FindFirst(m_path.c_str(), &info);
    // Read and append through one descriptor, so that the last byte is the one appended to.
    std::unique_ptr<zkplat::WritableFile> list = zkplat::OpenWritable(m_path.c_str(), zkplat::WriteMode::kAppend);
    if (!list) {
        error = SystemError();
        return false;
    }
    std::string text;
    uint64_t length = list->End();
    char last = '\n';
    if (length > 0 && list->ReadAt(&last, 1, length - 1) != 1) {
        error = SystemError();
        return false;
    }
    if (last != '\n') text += '\n';  // ends a line that an earlier write left cut
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    bool written = list->Append(text.data(), text.size());
    if (!written) error = SystemError();
    bool synced = written && list->Sync();
    if (written && !synced) error = SystemError();
    // A failed close is reported only if all went well before it; otherwise error keeps the first
    // failure.
    if (!list->Close() && synced) {
        error = SystemError();
        synced = false;
    }
    if (synced && !existed && !zkplat::SyncParentDirectory(m_path.c_str())) {
        error = SystemError();
        synced = false;
    }
    if (!synced) return false;
    for (const std::string& line : lines) Take(line);
    return true;
}
