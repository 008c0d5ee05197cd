// The exported functions of packages and data packs: each makes the object or forwards to
// it; none needs the main manager.
#include <new>

#include "ZkPackage.h"
#include "datapack/CDataPack.h"
#include "package/CZkPackage.h"

IZkPackage* ZkPackageCreate() {
    CZkPackage* package = new (std::nothrow) CZkPackage();
    // The nothrow new gives null only when the object itself cannot be allocated; a package that
    // was constructed but has no buffers is deleted here, so the host gets either a usable package
    // or null.
    if (package && !package->HasBuffers()) {
        delete package;
        package = nullptr;
    }
    return package;
}

ZKPRESULT ZkPackageAddFileAs(IZkPackage* package, const char* path, const char* name) {
    // The cast gives null both for a null package and for another implementation of IZkPackage, so
    // either is answered with ZKPRESULT_INVALIDARG before path or name is looked at.
    CZkPackage* object = dynamic_cast<CZkPackage*>(package);
    return object ? static_cast<ZKPRESULT>(object->AddFileAs(path, name)) : ZKPRESULT_INVALIDARG;
}

ZKPRESULT ZkPackageAddBlocksAs(IZkPackage* package, const char* name, unsigned long size,
                               ZKBLOCKFUNC blocks, void* context) {
    CZkPackage* object = dynamic_cast<CZkPackage*>(package);
    // The method's result is cast, not translated, so its codes have to carry the same numbers as
    // ZKPRESULT.
    return object ? static_cast<ZKPRESULT>(object->AddBlocksAs(name, size, blocks, context))
                  : ZKPRESULT_INVALIDARG;
}

ZKPRESULT ZkPackageCompressBlock(IZkPackage* package, const void* data, unsigned long size, void* out,
                                 unsigned long* outSize) {
    // Compressing a block goes through a const object, unlike the calls that add files or compact.
    const CZkPackage* object = dynamic_cast<const CZkPackage*>(package);
    return object ? static_cast<ZKPRESULT>(object->CompressBlock(data, size, out, outSize))
                  : ZKPRESULT_INVALIDARG;
}

ZKPRESULT ZkPackageCompactStepInDataOrder(IZkPackage* package, unsigned long* progress, char* currentName) {
    CZkPackage* object = dynamic_cast<CZkPackage*>(package);
    return object ? static_cast<ZKPRESULT>(object->CompactStepInDataOrder(progress, currentName))
                  : ZKPRESULT_INVALIDARG;
}

IDataPack* DataPackCreate() { return new (std::nothrow) CDataPack; }

bool DataPackCompressQueued(IDataPack* pack) {
    CDataPack* object = dynamic_cast<CDataPack*>(pack);
    // False stands for a null or foreign pack as well as for a failed compression; the caller
    // cannot tell them apart.
    return object && object->CompressQueued();
}

unsigned long DataPackStreamCapacity(unsigned long size) { return CDataPack::StreamCapacity(size); }

// Works without a pack object, because CompressStream is called on the class.
ZKPRESULT DataPackCompressFile(const void* data, unsigned long size, void* out, unsigned long* outSize) {
    return CDataPack::CompressStream(data, size, out, outSize);
}

ZKPRESULT DataPackSaveStreams(IDataPack* pack, const char* directory, unsigned long count, const char** names,
                              const unsigned long* sizes, ZKDPACKFUNC streams, void* context) {
    CDataPack* object = dynamic_cast<CDataPack*>(pack);
    return object ? object->SaveStreams(directory, count, names, sizes, streams, context) : ZKPRESULT_INVALIDARG;
}
