/*
 * Checks, folds and joins names byte by byte, without allocating. The parent and drive checks take
 * either separator, so they work on a name as the host wrote it; the listing checks refuse
 * whatever NormalizePath would change. Only the path query goes to the platform layer.
 */
#include "common/paths.h"

#include <cstdio>
#include <cstring>

#include "common/platform.h"

bool IsValidName(const char* name) {
    // strnlen stops after 260 bytes, so a longer name is not scanned to its end; 259 characters is
    // the longest accepted.
    return name && name[0] && strnlen(name, kMaxPath) < kMaxPath;
}

bool NormalizePath(char* destination, const char* source) {
    if (!destination) return false;
    if (!source || !source[0]) {
        destination[0] = '\0';
        return false;
    }
    size_t n = strlen(source);
    // Each byte is written where it was read and the length was taken before, which is what lets
    // destination be source. No size is passed: destination needs room for strlen(source) + 1
    // bytes.
    for (size_t i = 0; i < n; ++i) destination[i] = source[i] == '\\' ? '/' : FoldNameByte(source[i]);
    destination[n] = '\0';
    return true;
}

bool HasParentComponent(const char* name) {
    if (!name) return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        // The terminator ends a component too, so the ".." of "a/.." is found: it starts at 2 and
        // p stops at 4.
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
            if (*p == '\0') return false;
            component = p + 1;
        }
    }
}

bool IsNameInsideDirectory(const char* name) {
    if (!name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name[0] && name[1] == ':') return false;  // a drive: "c:x" or "c:\x"
    return !HasParentComponent(name);
}

bool IsListableComponent(const char* text, size_t length) {
    if (length == 0 || (length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\0' || text[i] == '/' || text[i] == '\\' || FoldNameByte(text[i]) != text[i]) return false;
    return true;
}

bool IsListablePath(const char* text, size_t length) {
    size_t start = 0;
    // i reaches length so that the last component is checked as well. Empty text, "a/" and "a//b"
    // each yield an empty component and are refused.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '/') continue;
        if (!IsListableComponent(text + start, i - start)) return false;
        start = i + 1;
    }
    return true;
}

bool QueryPathInfo(const char* path, bool* isDirectory, unsigned long* size) {
    zkplat::PathInfo info{false, 0};
    if (!zkplat::FindFirst(path, &info)) return false;
    if (isDirectory) *isDirectory = info.isDirectory;
    if (size) *size = info.size;
    return true;
}

// "%s/%s" without the formatter: it is on the path of every loose-file lookup.
bool JoinDiskPath(char (&out)[kMaxPath], const char* directory, const char* name) {
    if (!directory) directory = "";
    if (!name) name = "";
    size_t d = strlen(directory), n = strlen(name);
    // The terminator needs the last byte: lengths 200 and 58 make 259 and fit, 200 and 59 make 260
    // and do not.
    if (d + 1 + n >= kMaxPath) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, directory, d);
    out[d] = '/';
    memcpy(out + d + 1, name, n + 1);
    return true;
}
