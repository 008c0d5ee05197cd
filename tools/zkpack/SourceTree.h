// The loose files that create and add take from the command line: a file as given, or every
// file below a directory (directories whose name begins with a dot are left out, as the
// package object's own directory add does; files beginning with a dot are kept).
//
// Members are named by the path as typed, relative: a leading "/" (or drive) and "./" are
// dropped, "." components and doubled separators too, and a ".." component is refused. With
// a base directory (-C) relative paths are found below it and named as typed. FIFOs,
// sockets and devices are skipped with a warning (reading one could wait forever), and so
// are symbolic links to directories unless links are followed (--follow), in which case a
// directory met again below itself (by device and inode) is skipped as a loop. A symbolic
// link to a file stands for the file. The files come out in ascending byte order of their
// member names, whatever order the file system lists them in.
#ifndef ZKPACK_SOURCETREE_H
#define ZKPACK_SOURCETREE_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct SourceFile {
    std::string path;  // on disk: as given (below the base directory when relative)
    std::string name;  // the member's name, normalised
    uint64_t size;     // when the tree was walked
};

struct SourceOptions {
    std::string directory;  // -C: where relative paths are found; empty for here
    bool follow = false;    // --follow: walk into symbolic links to directories
    bool sayRoot = true;    // say once that leading '/' are dropped (where names are members)
};

class SourceCollector {
public:
    explicit SourceCollector(const SourceOptions& options) : m_options(options) {}

    // Files that are never taken (the package's own files), by what the path names now.
    void Exclude(const std::string& path);
    // Collects the files of one argument; false, with the reason printed, when it names
    // nothing, holds "..", or a directory below it cannot be listed.
    bool Add(const std::string& argument);
    // The files collected so far in member name order (files of one name in the order given,
    // so that the last one added replaces the others).
    std::vector<SourceFile> Files() const;

private:
    using Identity = std::pair<uint64_t, uint64_t>;  // device, inode
    bool Visit(const std::string& path, const std::string& name, bool given);
    bool Directory(const std::string& path, const std::string& name);

    SourceOptions m_options;
    std::vector<SourceFile> m_files;
    std::set<Identity> m_excluded;
    std::vector<Identity> m_ancestors;  // the directories the walk is inside
    bool m_saidRoot = false;
};

// The member name of a path as typed ("./a/../b" gives false); rooted tells whether a
// leading "/" or drive was dropped.
bool MemberNameOf(const std::string& path, std::string& name, bool& rooted);

#endif
