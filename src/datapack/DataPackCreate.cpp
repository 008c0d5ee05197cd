#include <new>

#include "ZkPackage.h"
#include "datapack/CDataPack.h"

IDataPack* DataPackCreate() { return new (std::nothrow) CDataPack; }
