// The handle of a file in a pak: the whole file, inflated at open, in its block cache.
#ifndef ZK_PAK_CPAKFILEHANDLE_H
#define ZK_PAK_CPAKFILEHANDLE_H

#include "packageset/CZkBlockFileHandle.h"

struct PakRecord;

class CPakFileHandle : public CZkBlockFileHandle {
public:
    // The record of the pak that holds the file, whose data pack keeps the handle until it
    // is closed; a handle without owner reads nothing and refuses to seek and close.
    PakRecord* owner = nullptr;
};

#endif
