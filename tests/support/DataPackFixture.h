// A data pack object loaded from bytes written into a directory.
#ifndef ZK_TESTS_SUPPORT_DATAPACKFIXTURE_H
#define ZK_TESTS_SUPPORT_DATAPACKFIXTURE_H

#include <memory>
#include <string>

#include "datapack/CDataPack.h"

struct PackDeleter {
    void operator()(CDataPack* p) const { p->Release(); }
};
using PackPtr = std::unique_ptr<CDataPack, PackDeleter>;

inline PackPtr NewPack(const char* name) {
    PackPtr pack(new CDataPack);
    pack->SetName(name);
    return pack;
}

// Writes bytes as directory/name and loads them; loaded tells whether LoadPack succeeded.
PackPtr LoadPackBytes(const std::string& directory, const char* name, const std::string& bytes,
                      bool* loaded = nullptr);

// The whole file as LoadFile gives it ("<failed>" when it refuses).
std::string ReadPacked(IDataPack* pack, const char* name);

#endif
