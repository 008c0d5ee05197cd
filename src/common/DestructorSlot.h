// The destructor slot of the Windows tables of IZkPackage and IDataPack (ZkPackage.h): MSVC's
// scalar deleting destructor, implemented once for the classes behind them.
#ifndef ZK_COMMON_DESTRUCTORSLOT_H
#define ZK_COMMON_DESTRUCTORSLOT_H

#include "ZkPackage.h"

namespace zk {
// Destroys object (through its virtual destructor) and, when bit 0 of flags is set, frees it
// with the library's allocator; returns the object's address as MSVC's callers expect.
template <class T>
void* ScalarDelete(T* object, unsigned int flags) {
    if (flags & 1u)
        delete object;
    else
        object->~T();
    return object;
}
}  // namespace zk

// Declares the slot in a class behind one of those interfaces (nothing where the interface
// has an ordinary virtual destructor instead).
#if defined(ZKPACKAGE_EXPLICIT_DESTRUCTOR_SLOT)
#  define ZK_DESTRUCTOR_SLOT_OVERRIDE                                  \
    void* ScalarDeletingDestructor(unsigned int flags) override { \
        return zk::ScalarDelete(this, flags);                     \
    }
#else
#  define ZK_DESTRUCTOR_SLOT_OVERRIDE
#endif

#endif
