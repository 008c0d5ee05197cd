/*
 * Builds pak paths that are either whole or empty, and compares names byte by byte with no locale
 * involved.
 */
#include "pak/PakPaths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool FormatPakPath(char (&out)[kMaxPath], const char* format, ...) {
    memset(out, 0, sizeof out);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, sizeof out, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so n equal to the buffer size
    // already means a lost character.
    if (n < 0 || static_cast<size_t>(n) >= sizeof out) {
        memset(out, 0, sizeof out);
        return false;
    }
    return true;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}
