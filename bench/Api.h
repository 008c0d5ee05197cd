// Which parts of the public API this build of the library provides. The functions are
// referenced weakly, so that the benchmark still builds and runs (showing n/a for what
// is missing) against a library that does not have every store yet.
#ifndef ZKBENCH_API_H
#define ZKBENCH_API_H

#include "ZkPackage.h"

#define ZKBENCH_WEAK __attribute__((weak))
ZKPACKAGE_API ZKPRESULT ZkPackagesInit(const char*, const char*) ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkPackagesOpen(const char*) ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkPackagesShutdown() ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkFOpen(const char*, void*&) ZKBENCH_WEAK;
ZKPACKAGE_API int ZKFRead(void*, unsigned long, unsigned long, void*) ZKBENCH_WEAK;
ZKPACKAGE_API unsigned long ZkFGetLen(void*) ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkFClose(void*) ZKBENCH_WEAK;
ZKPACKAGE_API bool ZkFCheck(const char*, FILETYPE) ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkFDump(const char*, void*&, unsigned long&) ZKBENCH_WEAK;
ZKPACKAGE_API ZKPRESULT ZkFUndump(void*) ZKBENCH_WEAK;
ZKPACKAGE_API IZkPackage* ZkPackageCreate() ZKBENCH_WEAK;
ZKPACKAGE_API IDataPack* DataPackCreate() ZKBENCH_WEAK;
ZKPACKAGE_API bool SetupPakManager(const char*) ZKBENCH_WEAK;

inline bool HavePackageWriter() { return &ZkPackageCreate != nullptr; }
inline bool HaveFileApi() { return &ZkFOpen != nullptr && &ZkPackagesInit != nullptr && HavePackageWriter(); }
inline bool HaveDataPacks() { return &DataPackCreate != nullptr; }
inline bool HavePaks() { return &SetupPakManager != nullptr && HaveDataPacks() && HaveFileApi(); }

#endif
