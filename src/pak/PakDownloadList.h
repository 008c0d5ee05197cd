// The local download list "pak\\localdownloadlist.dat": one line per pak file on disk,
// written as the pak's file name followed by '[' and anything else.
#ifndef ZK_PAK_PAKDOWNLOADLIST_H
#define ZK_PAK_PAKDOWNLOADLIST_H

#include "ZkPackage.h"

// Makes every pak the list names ready in pakDirectory; false when the list cannot be
// opened. Lines are read in pieces of at most 259 characters, each piece a line of its own.
bool ReadDownloadList(const char* listPath, const char* pakDirectory, IPakPackManager* manager);

#endif
