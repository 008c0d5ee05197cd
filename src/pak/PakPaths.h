// Paths of the pak system and the rule for pak names given by the host or the download list.
#ifndef ZK_PAK_PAKPATHS_H
#define ZK_PAK_PAKPATHS_H

#include "common/DebugLog.h"
#include "common/paths.h"

// Formats a path into a zero-filled kMaxPath buffer; false (and an empty buffer) when the
// result would not fit, since a cut path names some other file.
bool FormatPakPath(char (&out)[kMaxPath], const char* format, ...) ZK_PRINTF_LIKE(2, 3);

// Equality of two texts ignoring the case of ASCII letters only.
bool EqualIgnoringAsciiCase(const char* a, const char* b);

#endif
