// Names on a POSIX file system answered as on Windows, where lookups ignore case: the one
// resolver behind every path function of the POSIX platform layer (platform_posix.cpp).
//
// A caller first tries the path exactly as given (no extra cost when it exists); only when
// that fails does it ask here. Each component is then matched against its directory with
// FoldNameByte (ASCII letters without regard to case, every other byte exact); a
// component followed by more of the path matches only entries that can be directories.
// Among entries that differ only in case the exact spelling wins, then the byte-wise
// smallest name, so one name always answers the same file. Directory listings may be cached, but
// only while an inotify watch proves them current (see platform_posix_resolve.cpp).
#ifndef ZK_COMMON_PLATFORM_POSIX_RESOLVE_H
#define ZK_COMMON_PLATFORM_POSIX_RESOLVE_H

#include <string>

namespace zkplat {

enum class Want {
    kExisting,  // every component must exist
    kCreate,    // the last component may be absent; then it is kept as given
};

// The path (in '/' form) that names what path names when case is ignored, in *out.
// False when some component has no match (or a directory on the way cannot be read).
bool ResolvePath(const std::string& path, Want want, std::string* out);

// What the cache alone proves about a path before its exact spelling is tried.
enum class Known {
    kUnknown,   // nothing: try the exact path first
    kResolved,  // its directory exists only in another case; *out is the path to use
    kAbsent,    // its directory exists only in another case and holds no such name, or no
                // directory answers it in any case
};
// Answers from the cache, for paths whose directory is already known to exist only in
// another case or not at all (there the exact path cannot exist, and trying it would cost
// a failed call). Takes no lock.
Known LookUpRespelled(const std::string& path, std::string* out);

// The entry of directory (a path to resolve) whose name matches the pattern ('*', '?')
// without regard to case: an exact-case match first, then the byte-wise smallest name.
// Its path in *out; false when none matches.
bool ResolvePattern(const std::string& directory, const std::string& pattern, std::string* out);

}  // namespace zkplat

#endif
