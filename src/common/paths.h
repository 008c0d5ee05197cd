// Name rules and path helpers shared by every store.
#ifndef ZK_COMMON_PATHS_H
#define ZK_COMMON_PATHS_H

#include <cstddef>

// Path buffers hold 260 characters including the terminator.
constexpr size_t kMaxPath = 260;

// The name rule: a name is refused when it is null, empty or 260 characters or longer.
bool IsValidName(const char* name);

// The case folding of names: A-Z lowered, every other byte kept. Names that differ only
// by it are one name (the normaliser lowers with it; disk lookups on POSIX compare with it).
inline char FoldNameByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Writes the normalised form of source (A-Z lowered, '\\' turned into '/') into
// destination. False, writing nothing, for a null destination; false with an empty
// destination for a null or empty source. destination may be source itself.
bool NormalizePath(char* destination, const char* source);

// Whether one of name's components (between '/' or '\\') is "..".
bool HasParentComponent(const char* name);

// True when name stays inside the directory it is joined to: it is not absolute (no leading
// separator, no drive) and no component is "..". Subdirectories are allowed.
bool IsNameInsideDirectory(const char* name);

// Whether text (length bytes, which may hold a NUL) can be one entry of a directory listing:
// a name that a lookup of the joined path answers by. It is one component in normalised form
// (no upper-case ASCII letter, no '/', no '\\', no NUL), not empty, not "." or "..".
bool IsListableComponent(const char* text, size_t length);
// Whether every '/'-separated component of text is listable: a stored name below a listed
// directory that listings reach one directory at a time.
bool IsListablePath(const char* text, size_t length);

// True when path names an existing file or directory; then fills the outputs that are
// not null (size is 0 for a directory). The path is a search pattern ('*', '?').
bool QueryPathInfo(const char* path, bool* isDirectory, unsigned long* size);

// Joins a disk path as directory, '/', name ("%s/%s") into a kMaxPath buffer.
// False when the result would not fit (such a path names nothing we can open).
bool JoinDiskPath(char (&out)[kMaxPath], const char* directory, const char* name);

#endif
