#include "common/paths.h"

#include <cstdio>
#include <cstring>

#include "common/platform.h"

bool IsValidName(const char* name) {
    return name && name[0] && strnlen(name, kMaxPath) < kMaxPath;
}

bool NormalizePath(char* destination, const char* source) {
    if (!destination) return false;
    if (!source || !source[0]) {
        destination[0] = '\0';
        return false;
    }
    size_t n = strlen(source);
    for (size_t i = 0; i < n; ++i) destination[i] = source[i] == '\\' ? '/' : FoldNameByte(source[i]);
    destination[n] = '\0';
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
    if (d + 1 + n >= kMaxPath) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, directory, d);
    out[d] = '/';
    memcpy(out + d + 1, name, n + 1);
    return true;
}
