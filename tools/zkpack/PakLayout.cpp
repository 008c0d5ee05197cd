/*
 * Parses a layout file into categories, paks and files and refuses whatever would be ambiguous in
 * the finished game. ReadPakLayout loads the text and runs a LayoutReader, whose Read goes line by
 * line: category and pak lines open a new current element, and other lines are paths, expanded by
 * a SourceCollector and added to the current pak. Maps of names and hashes span the whole file, so
 * clashes between paks and categories are found too. The first error ends the reading with a
 * message.
 */
#include "PakLayout.h"

#include <algorithm>
#include <map>

#include "DiskFiles.h"
#include "SourceTree.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "pak/PakPaths.h"

namespace {

// Dropping '\r' along with the blanks lets files with CRLF line ends read the same as those with
// LF.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "keyword rest": the rest when line starts with the keyword and a space or tab.
bool Keyword(const std::string& line, const char* keyword, std::string& rest) {
    std::string k = keyword;
    // The row must go on past the keyword with a blank, so "pak" alone or "package.txt" is no
    // keyword line and Read treats it as a path.
    if (line.size() <= k.size() || line.compare(0, k.size(), k) != 0) return false;
    if (line[k.size()] != ' ' && line[k.size()] != '\t') return false;
    rest = Trim(line.substr(k.size()));
    return true;
}

bool ParseId(const std::string& text, uint32_t& id) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit value, so one range
    // check after the loop is sufficient. Leading zeros are accepted: "007" gives 7.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) c = FoldNameByte(c);
    return text;
}

// The directory part of path ("." when it has none), with '/'.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // A slash at position 0 is kept, so "/layout.txt" gives "/" and not an empty string; "a/b.txt"
    // gives "a".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Where each name and each hash was first met, to name both sides of a clash.
struct Seen {
    std::string pak;
    std::string name;
    std::string source;
};

// Serves one layout file, since the maps gather everything met so far. It writes straight into the
// layout it is given and leaves it half filled on an error, so ReadPakLayout passes it a local
// one.
class LayoutReader {
public:
    LayoutReader(const std::string& file, PakGameLayout& layout, std::string& error)
        : m_file(file), m_directory(DirectoryOf(file)), m_layout(layout), m_error(error) {}

    bool Read(const std::string& text);

private:
    // Returns false so that a check can set the error and leave in one statement.
    bool Fail(int line, const std::string& what) {
        m_error = m_file + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool StartPak(int line, const std::string& name);
    bool AddPath(int line, const std::string& path);
    bool AddFile(int line, const std::string& name, const std::string& source, uint64_t size);

    std::string m_file;
    std::string m_directory;
    PakGameLayout& m_layout;
    std::string& m_error;
    std::map<std::string, Seen> m_names;   // normalised file name -> its pak and source
    std::map<uint32_t, Seen> m_hashes;     // FileNameHash of a file name -> that name
    std::map<uint32_t, std::string> m_pakHashes;    // FileNameHash of a pak name -> the name
    std::map<std::string, std::string> m_pakFolded;  // pak name in lower case -> the name
};

bool LayoutReader::Read(const std::string& text) {
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        // For a last line without a newline this goes one past the size, which ends the loop.
        start = end + 1;
        // The comment is cut before the row is interpreted, so a path that contains '#' cannot be
        // listed.
        size_t hash = row.find('#');
        if (hash != std::string::npos) row.erase(hash);
        row = Trim(row);
        if (row.empty()) continue;
        std::string rest;
        if (Keyword(row, "category", rest)) {
            uint32_t id = 0;
            if (!ParseId(rest, id)) return Fail(line, "the category is not a number from 0 to 4294967295: " + rest);
            m_layout.categories.push_back({id, {}});
        } else if (Keyword(row, "pak", rest)) {
            if (!StartPak(line, rest)) return false;
        } else if (!AddPath(line, row)) {
            return false;
        }
    }
    // Sorted only now because a pak may gather files from several path lines, each of which brings
    // its own ordered run.
    for (LayoutCategory& category : m_layout.categories)
        for (LayoutPak& pak : category.paks)
            std::sort(pak.files.begin(), pak.files.end(),
                      [](const LayoutFile& a, const LayoutFile& b) { return a.name < b.name; });
    return true;
}

bool LayoutReader::StartPak(int line, const std::string& name) {
    if (m_layout.categories.empty()) return Fail(line, "a pak before the first category line");
    if (!IsPublishablePakName(name))
        return Fail(line, "the pak name \"" + name + "\" is not NAME.pak without spaces, '[', '#', ':' or directories");
    // emplace leaves an existing entry alone, so on a clash folded.first still holds the earlier
    // spelling. If that equals the new name the pak is repeated; otherwise, as with "A.pak" and
    // "a.pak", only the case differs.
    auto folded = m_pakFolded.emplace(LowerAscii(name), name);
    if (!folded.second)
        return Fail(line, folded.first->second == name
                              ? "the pak " + name + " is given twice"
                              : "the paks " + folded.first->second + " and " + name + " differ only in case");
    auto hashed = m_pakHashes.emplace(FileNameHash(name.c_str()), name);
    if (!hashed.second)
        return Fail(line, "the pak names " + hashed.first->second + " and " + name +
                              " have the same hash: the pak system would take one for the other");
    m_layout.categories.back().paks.push_back({name, line, {}});
    return true;
}

bool LayoutReader::AddPath(int line, const std::string& path) {
    // Both levels are checked because a category line starts with no paks: a path directly after
    // it has no pak to go into, even when an earlier category had some.
    if (m_layout.categories.empty() || m_layout.categories.back().paks.empty())
        return Fail(line, "a file before the first pak line: " + path);
    // Names are taken relative to the layout's directory: a path that leaves it has none.
    if (!IsNameInsideDirectory(path.c_str()) || path.find(':') != std::string::npos)
        return Fail(line, path + ": not a path inside the layout file's directory");
    // The tree walk of zkpack's create: names as typed below the layout's directory,
    // normalised, in byte order; it prints why a path cannot be taken.
    SourceOptions options;
    options.directory = m_directory == "." ? std::string() : m_directory;
    options.sayRoot = false;
    SourceCollector collector(options);
    if (!collector.Add(path)) return Fail(line, path + ": cannot be taken into the pak");
    for (const SourceFile& file : collector.Files()) {
        // The longest name accepted has kMaxPath - 1 bytes.
        if (file.name.size() >= kMaxPath) return Fail(line, file.name + ": the name is too long for a pak");
        if (!AddFile(line, file.name, file.path, file.size)) return false;
    }
    return true;
}

bool LayoutReader::AddFile(int line, const std::string& name, const std::string& source, uint64_t size) {
    LayoutPak& pak = m_layout.categories.back().paks.back();
    // The name is settled before the hash: a file listed again has the same hash as itself and
    // would otherwise be reported as a clash. Listing a directory and then a file inside it finds
    // the same pak and source the second time, so the file is stored once.
    auto named = m_names.emplace(name, Seen{pak.name, name, source});
    if (!named.second) {
        const Seen& first = named.first->second;
        // The pak is compared before the source, so one disk file listed in two paks is refused as
        // well.
        if (first.pak != pak.name)
            return Fail(line, name + " is held by two paks: " + first.pak + " and " + pak.name);
        if (first.source != source)
            return Fail(line, source + " and " + first.source + " both give the name " + name);
        return true;  // the same file listed again (a file inside a tree that is also listed)
    }
    auto hashed = m_hashes.emplace(FileNameHash(name.c_str()), Seen{pak.name, name, source});
    if (!hashed.second)
        return Fail(line, "the file names " + hashed.first->second.name + " (" + hashed.first->second.pak +
                              ") and " + name + " (" + pak.name +
                              ") have the same hash: the pak system would answer one for the other");
    pak.files.push_back({name, source, size});
    return true;
}

}  // namespace

size_t PakGameLayout::PakCount() const {
    size_t count = 0;
    for (const LayoutCategory& category : categories) count += category.paks.size();
    return count;
}

bool IsPublishablePakName(const std::string& name) {
    // Five is the shortest possible length, one character before ".pak"; it also keeps size() - 4
    // below from wrapping around.
    if (name.size() < 5 || name.size() >= kMaxPath) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7f || c == '[' || c == '#' || c == ':' || c == '/' || c == '\\') return false;
    // Looking for the first dot and requiring it four from the end allows just one: "x.pak" has it
    // at 1 = 5 - 4, while "a.b.pak" has it at 1 instead of 3 and is refused.
    size_t dot = name.find('.');
    return dot != 0 && dot == name.size() - 4 && EqualIgnoringAsciiCase(name.c_str() + dot, ".pak");
}

bool ReadPakLayout(const std::string& layoutFile, PakGameLayout& layout, std::string& error) {
    std::string text;
    if (!ReadWholeFile(layoutFile, text)) {
        error = layoutFile + ": cannot read the layout file";
        return false;
    }
    // Read into a local so that the caller's layout is replaced only on success; after a failure
    // it is unchanged and error tells why.
    PakGameLayout read;
    LayoutReader reader(layoutFile, read, error);
    if (!reader.Read(text)) return false;
    layout = std::move(read);
    return true;
}
