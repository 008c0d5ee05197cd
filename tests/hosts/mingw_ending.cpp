// A host built with mingw ends the objects it owns with Release (here through
// std::unique_ptr with a deleter); delete of them does not compile there. Compiled by
// tests/windows.cmake with and without ZK_DELETE_OBJECT.
#include <memory>

#include "ZkPackage.h"

struct Releaser {
    template <class T>
    void operator()(T* object) const {
        object->Release();
    }
};

void End(ZK_OBJECT* object) {
#if defined(ZK_DELETE_OBJECT)
    delete object;
#else
    std::unique_ptr<ZK_OBJECT, Releaser> owner(object);
#endif
}
