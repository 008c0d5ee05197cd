// The local download list "pak\\localdownloadlist.dat": one line per pak file on disk,
// written as the pak's file name followed by '[' and anything else.
#ifndef ZK_PAK_PAKDOWNLOADLIST_H
#define ZK_PAK_PAKDOWNLOADLIST_H

#include <functional>

#include "ZkPackage.h"

// Calls take with every pak name the list holds, in the list's order; false when the list
// cannot be opened. Lines are read in pieces of at most 259 characters, each piece a line of
// its own; a piece counts if it holds '[', and its name is the text before it, taken when it
// has no '.' or its extension (from the first '.') is ".pak" in any case.
bool ForEachListedPak(const char* listPath, const std::function<void(const char* name)>& take);

// Makes every pak the list names ready in pakDirectory; false when the list cannot be
// opened.
bool ReadDownloadList(const char* listPath, const char* pakDirectory, IPakPackManager* manager);

#endif
