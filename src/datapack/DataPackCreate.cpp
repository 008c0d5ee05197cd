/*
 * Creates packs (null when memory runs out) and compresses their queues, refusing foreign or null
 * pointers.
 */
#include <new>

#include "ZkPackage.h"
#include "datapack/CDataPack.h"

IDataPack* DataPackCreate() { return new (std::nothrow) CDataPack; }

bool DataPackCompressQueued(IDataPack* pack) {
    CDataPack* object = dynamic_cast<CDataPack*>(pack);
    return object && object->CompressQueued();
}
