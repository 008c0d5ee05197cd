#include "bridge/SiblingSymbols.h"

#if defined(_WIN32)
const char kSiblingFileName[] = "ZkPackageWdf.dll";
#else
const char kSiblingFileName[] = "libZkPackageWdf.so";
#endif

// Itanium names: a return type is not part of them, so the variants that differ only in
// the return type (read, length and version returning long) share the first name, and
// only the seek taking a long offset has a second one.
const SiblingSymbol kSiblingSymbols[] = {
    {SIBLING_OPEN_ARCHIVE, "_Z14ZkPackagesOpenPKc", false},
    {SIBLING_CLOSE_ARCHIVE, "_Z15ZkPackagesClosePKc", false},
    {SIBLING_CHECK, "_Z8ZkFCheckPKc8FILETYPE", false},
    {SIBLING_DUMP, "_Z7ZkFDumpPKcRPvRm", false},
    {SIBLING_UNDUMP, "_Z9ZkFUndumpPv", false},
    {SIBLING_OPEN, "_Z7ZkFOpenPKcRPv", false},
    {SIBLING_CLOSE, "_Z8ZkFClosePv", false},
    {SIBLING_READ, "_Z7ZKFReadPvmmS_", false},
    {SIBLING_SEEK, "_Z7ZkFSeekPvi10ZKSEEKMODE", false},
    {SIBLING_SEEK, "_Z7ZkFSeekPvl10ZKSEEKMODE", true},
    {SIBLING_TELL, "_Z7ZkFTellPv", false},
    {SIBLING_IS_EOF, "_Z8ZkFIsEofPv", false},
    {SIBLING_GET_LEN, "_Z9ZkFGetLenPv", false},
    {SIBLING_VERSION, "_Z13ZkFGetVersionv", false},
    {SIBLING_INIT, "_Z14ZkPackagesInitPKcS0_", false},
};
const size_t kSiblingSymbolCount = sizeof kSiblingSymbols / sizeof kSiblingSymbols[0];

const char* SiblingFunctionName(SiblingSlot slot) {
    static const char* const kNames[SIBLING_SLOT_COUNT] = {
        "ZkPackagesOpen", "ZkPackagesClose", "ZkFCheck", "ZkFDump",   "ZkFUndump",
        "ZkFOpen",        "ZkFClose",        "ZKFRead",  "ZkFSeek",   "ZkFTell",
        "ZkFIsEof",       "ZkFGetLen",       "ZkFGetVersion", "ZkPackagesInit"};
    return slot < SIBLING_SLOT_COUNT ? kNames[slot] : "";
}
