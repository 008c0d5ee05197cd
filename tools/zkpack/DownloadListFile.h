// The client's download list "GAME/pak/localdownloadlist.dat" as zkpack paks fetch keeps it.
// The client takes from each line that holds '[' the pak name before it; fetch writes
// "NAME[SIZE SHA256]" for each pak once the pak is whole on disk, so that a later run knows
// what the pak held without reading it again. Lines are appended whole and synced; a last
// line left without its newline (a write cut short) is ended before the next line, so the
// two never merge into one name.
#ifndef ZKPACK_DOWNLOADLISTFILE_H
#define ZKPACK_DOWNLOADLISTFILE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ListedPak {
    std::string name;    // as the line gives it
    bool described = false;  // the line carries "[SIZE SHA256]"
    uint64_t size = 0;
    std::string sha256;
};

class DownloadListFile {
public:
    explicit DownloadListFile(std::string path) : m_path(std::move(path)) {}

    // Reads the list as the client does (pieces of at most 259 characters, each a line); a
    // missing list is an empty one. False with error when it exists but cannot be read.
    bool Read(std::string& error);
    // The pak the list names under this name, compared in any ASCII case (the client finds
    // a pak by a hash that ignores case); a later line wins. Null when none.
    const ListedPak* Find(const std::string& name) const;

    // "NAME[SIZE SHA256]".
    static std::string LineFor(const std::string& name, uint64_t size, const std::string& sha256);
    // Appends the lines (each without its newline) and syncs the list (and, when it was
    // made now, its directory); true once they are on the disk.
    bool Append(const std::vector<std::string>& lines, std::string& error);

private:
    void Take(const std::string& line);

    std::string m_path;
    std::map<std::string, ListedPak> m_paks;  // key: the name in lower case
};

#endif
