// The two base directories given to ZkPackagesInit, kept by pointer (the caller keeps the
// strings alive). Both read as the empty text until they are set.
#ifndef ZK_COMMON_BASEDIRS_H
#define ZK_COMMON_BASEDIRS_H

void SetBaseDirs(const char* dir1, const char* dir2);
const char* BaseDir1();
const char* BaseDir2();

#endif
