#include "bridge/SiblingPath.h"

#include <cstring>

#include "bridge/SiblingSymbols.h"
#include "common/platform.h"

namespace {

const char* g_fallback = nullptr;

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// The length of path's directory, its last separator included (0 when it has none).
size_t DirectoryLength(const char* path, size_t length) {
    while (length > 0 && !IsSeparator(path[length - 1])) --length;
    return length;
}

// out holds a directory of length bytes (ending in a separator, or empty); appends text.
bool Append(char (&out)[kMaxPath], size_t& length, const char* text, size_t n) {
    if (length + n >= sizeof out) return false;
    memcpy(out + length, text, n);
    length += n;
    out[length] = '\0';
    return true;
}

// Joins relative to the directory in out, each leading "../" taking the directory's last
// component away, then appends the sibling's file name.
bool JoinFallback(char (&out)[kMaxPath], size_t directory, const char* relative) {
    const char* rest = relative;
    while (rest[0] == '.' && rest[1] == '.' && (rest[2] == '\0' || IsSeparator(rest[2]))) {
        if (directory == 0) break;
        // Only a named component is taken away: a root or a drive stays.
        size_t up = DirectoryLength(out, directory - 1);
        if (directory - 1 == up) break;
        directory = up;
        rest += rest[2] ? 3 : 2;
    }
    size_t length = directory;
    out[length] = '\0';
    size_t n = strlen(rest);
    if (n > 0 && (!Append(out, length, rest, n) || (!IsSeparator(rest[n - 1]) && !Append(out, length, "/", 1))))
        return false;
    return Append(out, length, kSiblingFileName, strlen(kSiblingFileName));
}

}  // namespace

void SetSiblingFallbackDirectory(const char* relative) { g_fallback = relative; }

bool SiblingLibraryPath(char (&out)[kMaxPath]) {
    out[0] = '\0';
    if (!zkplat::OwnModulePath(out, sizeof out)) return false;
    size_t directory = DirectoryLength(out, strlen(out));
    size_t length = directory;
    if (!Append(out, length, kSiblingFileName, strlen(kSiblingFileName))) return false;
    zkplat::PathInfo info;
    if (!g_fallback || !g_fallback[0] || zkplat::FindFirst(out, &info)) return true;
    return JoinFallback(out, directory, g_fallback);
}
