// What the main manager asks of the store that made a handle: each store (the package set,
// the pak manager, the sibling bridge) answers the operations on its own handles, so that
// the main manager only finds the store and routes.
#ifndef ZK_COMMON_HANDLESTORE_H
#define ZK_COMMON_HANDLESTORE_H

#include "ZkPackage.h"

class HandleStore {
public:
    virtual int HandleRead(void* handle, void* buffer, unsigned long bytes) = 0;
    virtual bool HandleSeek(void* handle, long offset, ZKSEEKMODE origin) = 0;
    virtual long HandleTell(void* handle) = 0;
    virtual bool HandleIsEof(void* handle) = 0;
    virtual long HandleLength(void* handle) = 0;
    virtual ZKPRESULT HandleClose(void* handle) = 0;

protected:
    ~HandleStore() = default;
};

#endif
