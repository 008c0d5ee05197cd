// Where the sibling library's file is looked for: beside this library's own file. A program
// that carries the library's objects itself (zkpack) is that file; installed, it lies in the
// programs' directory and the sibling in the libraries' one, which the program names before
// the library starts.
#ifndef ZK_BRIDGE_SIBLINGPATH_H
#define ZK_BRIDGE_SIBLINGPATH_H

#include "common/paths.h"

// Names the directory, relative to the one of this library's own file (each leading "../"
// goes one directory up), where the sibling is looked for when none is beside that file.
// Called before the library starts; the text must outlive the library.
void SetSiblingFallbackDirectory(const char* relative);

// The full path of the sibling's file: beside this library's own file, or in the fallback
// directory when one is named and nothing is beside. False when the path cannot be composed.
bool SiblingLibraryPath(char (&out)[kMaxPath]);

#endif
