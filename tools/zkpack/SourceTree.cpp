/*
 * Turns paths typed on the command line into a flat list of regular files, each with its member
 * name. Add derives the name and hands it with the disk path to Visit, which decides by file kind;
 * for a directory Visit calls Directory, which calls Visit again for its children. The stack in
 * m_ancestors follows that recursion, so a directory met inside itself ends the descent. Exclude
 * has to come before Add, because exclusion is tested when a file is met, not when Files sorts the
 * result.
 */
#include "SourceTree.h"

#include <algorithm>

#include "Results.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "common/platform.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char* KindName(zkplat::FileKind kind) {
    switch (kind) {
        case zkplat::FileKind::kFifo: return "a FIFO";
        case zkplat::FileKind::kSocket: return "a socket";
        case zkplat::FileKind::kDevice: return "a device";
        default: return "not a regular file";
    }
}

// An empty side adds no separator, so names at the top get no leading '/'.
std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (name.empty()) return directory;
    return directory + "/" + name;
}

// The | 32 lowers an ASCII letter, so "C:" and "c:" both count as drives, with or without a
// separator after them.
bool IsAbsolute(const std::string& path) {
    return (!path.empty() && IsSeparator(path[0])) ||
           (path.size() >= 2 && path[1] == ':' && ((path[0] | 32) >= 'a' && (path[0] | 32) <= 'z'));
}

}  // namespace

bool MemberNameOf(const std::string& path, std::string& name, bool& rooted) {
    size_t start = 0;
    rooted = false;
    if (path.size() >= 2 && path[1] == ':' && IsAbsolute(path)) {
        start = 2;
        rooted = true;
    }
    if (start < path.size() && IsSeparator(path[start])) rooted = true;
    std::string joined;
    // The bound is <= so that a path ending in a separator yields one last empty component, which
    // is dropped: "/a//./b/" gives "a/b" with rooted set.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string component = path.substr(start, end - start);
        // Refused rather than resolved; name is left untouched.
        if (component == "..") return false;
        if (!component.empty() && component != ".") joined = Join(joined, component);
        start = end + 1;
    }
    char normal[kMaxPath] = {0};
    if (joined.size() >= kMaxPath) {
        name = joined;  // too long for any member; the add refuses it by the name rule
        return true;
    }
    NormalizePath(normal, joined.c_str());
    name = normal;
    return true;
}

// Keeps device and inode of what the path leads to, so the file is recognised under another path
// or hard link as well. A path that names nothing is passed over.
void SourceCollector::Exclude(const std::string& path) {
    zkplat::FileStatus status;
    if (zkplat::StatPath(path.c_str(), true, &status)) m_excluded.insert({status.device, status.inode});
}

bool SourceCollector::Add(const std::string& argument) {
    // "dir/" becomes "dir", but "/" alone stays, as the size must exceed 1.
    std::string trimmed = argument;
    while (trimmed.size() > 1 && IsSeparator(trimmed.back())) trimmed.pop_back();
    std::string name;
    bool rooted = false;
    if (trimmed.empty() || !MemberNameOf(trimmed, name, rooted)) {
        Fail(argument, trimmed.empty() ? "no such file or directory"
                                       : "a member name may not hold \"..\" (name members below a "
                                         "directory with -C DIR)",
             trimmed.empty() ? ZKPRESULT_OPENFAILED : ZKPRESULT_INVALIDARG);
        return false;
    }
    if (rooted && m_options.sayRoot && !m_saidRoot) {
        Warn("", "removing leading '/' from member names");
        m_saidRoot = true;
    }
    std::string path = IsAbsolute(trimmed) ? trimmed : Join(m_options.directory, trimmed);
    return Visit(path, name, true);
}

// A path named on the command line is taken for what it points to; below it, a symbolic
// link is followed into a directory only with --follow.
bool SourceCollector::Visit(const std::string& path, const std::string& name, bool given) {
    zkplat::FileStatus status;
    // given makes the stat follow a link. A missing path is an error only when it was typed; a
    // child may vanish between listing and stat, and the walk goes on.
    if (!zkplat::StatPath(path.c_str(), given, &status)) {
        if (given) {
            Fail(path, "no such file or directory", ZKPRESULT_OPENFAILED);
            return false;
        }
        Warn(path, "file removed before we read it; not added");
        return true;
    }
    // Only links met below an argument arrive here; the second stat replaces status with the
    // target's.
    if (status.kind == zkplat::FileKind::kSymbolicLink) {
        if (!zkplat::StatPath(path.c_str(), true, &status)) {
            Warn(path, "a symbolic link to nothing; skipped");
            return true;
        }
        if (status.kind == zkplat::FileKind::kDirectory && !m_options.follow) {
            Warn(path, "a symbolic link to a directory; not followed (--follow follows it)");
            return true;
        }
    }
    // Taken after links are resolved, so exclusion and loop test see the target.
    Identity identity{status.device, status.inode};
    switch (status.kind) {
        case zkplat::FileKind::kRegular:
            if (m_excluded.count(identity)) {
                Warn(path, "the package itself; not added");
                return true;
            }
            m_files.push_back({path, name, status.size});
            return true;
        case zkplat::FileKind::kDirectory: {
            // Only the directories around this one are compared: two sibling links to one
            // directory are both walked, and just a true loop is cut.
            if (std::find(m_ancestors.begin(), m_ancestors.end(), identity) != m_ancestors.end()) {
                Warn(path, "a directory that holds itself (a file system loop); skipped");
                return true;
            }
            m_ancestors.push_back(identity);
            bool listed = Directory(path, name);
            m_ancestors.pop_back();
            return listed;
        }
        default:
            Warn(path, std::string(KindName(status.kind)) + ", not a regular file; skipped");
            return true;
    }
}

bool SourceCollector::Directory(const std::string& path, const std::string& name) {
    zkplat::DirEntry entry;
    zkplat::DirListing* listing = zkplat::ListFirst((path + "/").c_str(), &entry);
    if (!listing) {
        Fail(path, "cannot list the directory", ZKPRESULT_OPENFAILED);
        return false;
    }
    // Names first: the walk below may take long, and a listing is best not held open.
    std::vector<std::string> children;
    // continue in a do-while jumps to the condition, so "." and ".." still advance the listing.
    do {
        std::string child = entry.name;
        if (child == "." || child == "..") continue;
        children.push_back(child);
    } while (zkplat::ListNext(listing, &entry));
    zkplat::ListClose(listing);
    for (const std::string& child : children) {
        std::string childPath = path + "/" + child;
        // This stat follows links, so a dot name linking to a directory is left out even with
        // --follow; dot files fall through to Visit.
        if (child[0] == '.') {
            zkplat::FileStatus status;
            if (zkplat::StatPath(childPath.c_str(), true, &status) &&
                status.kind == zkplat::FileKind::kDirectory)
                continue;
        }
        char normal[kMaxPath] = {0};
        std::string childName = Join(name, child);
        // A name too long for the buffer, or one that does not normalise, goes on as it is.
        if (childName.size() < kMaxPath && NormalizePath(normal, childName.c_str())) childName = normal;
        // One directory that cannot be listed stops the whole walk; files found before it stay in
        // m_files.
        if (!Visit(childPath, childName, false)) return false;
    }
    return true;
}

std::vector<SourceFile> SourceCollector::Files() const {
    std::vector<SourceFile> files = m_files;
    std::stable_sort(files.begin(), files.end(),
                     [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}
