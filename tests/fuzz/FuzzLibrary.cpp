#include "fuzz/FuzzLibrary.h"

#include "ZkPackage.h"
#include "common/BaseDirs.h"

FuzzLibraryRun::FuzzLibraryRun(const std::string& dir) { ZkPackagesInit(dir.c_str(), dir.c_str()); }

FuzzLibraryRun::~FuzzLibraryRun() {
    ZkPackagesShutdown();
    SetBaseDirs("", "");  // the library keeps the pointers; the directory text may end now
}
