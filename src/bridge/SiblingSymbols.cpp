#include "bridge/SiblingSymbols.h"

const SiblingSymbol kSiblingSymbols[] = {
#if defined(_WIN32)
    // MSVC 32-bit names first, for a sibling built with MSVC. They carry the return type,
    // so every variant has a name of its own; int and long are both 32 bits here, so a
    // variant goes into the same field as the first form (cmake/exports.txt lists them all).
    {SIBLING_OPEN_ARCHIVE, "?ZkPackagesOpen@@YA?AW4ZKPRESULT@@PBD@Z", false},
    {SIBLING_CLOSE_ARCHIVE, "?ZkPackagesClose@@YAXPBD@Z", false},
    {SIBLING_CHECK, "?ZkFCheck@@YA_NPBDW4FILETYPE@@@Z", false},
    {SIBLING_DUMP, "?ZkFDump@@YA?AW4ZKPRESULT@@PBDAAPAXAAK@Z", false},
    {SIBLING_UNDUMP, "?ZkFUndump@@YA?AW4ZKPRESULT@@PAX@Z", false},
    {SIBLING_OPEN, "?ZkFOpen@@YA?AW4ZKPRESULT@@PBDAAPAX@Z", false},
    {SIBLING_CLOSE, "?ZkFClose@@YA?AW4ZKPRESULT@@PAX@Z", false},
    {SIBLING_READ, "?ZKFRead@@YAHPAXKK0@Z", false},
    {SIBLING_READ, "?ZKFRead@@YAJPAXKK0@Z", false},
    {SIBLING_SEEK, "?ZkFSeek@@YA_NPAXHW4ZKSEEKMODE@@@Z", false},
    {SIBLING_SEEK, "?ZkFSeek@@YA_NPAXJW4ZKSEEKMODE@@@Z", false},
    {SIBLING_TELL, "?ZkFTell@@YAKPAX@Z", false},
    {SIBLING_IS_EOF, "?ZkFIsEof@@YA_NPAX@Z", false},
    {SIBLING_GET_LEN, "?ZkFGetLen@@YAKPAX@Z", false},
    {SIBLING_GET_LEN, "?ZkFGetLen@@YAJPAX@Z", false},
    {SIBLING_VERSION, "?ZkFGetVersion@@YAKXZ", false},
    {SIBLING_VERSION, "?ZkFGetVersion@@YAJXZ", false},
    {SIBLING_INIT, "?ZkPackagesInit@@YA?AW4ZKPRESULT@@PBD0@Z", false},
#endif
    // Itanium names (GCC, also mingw): a return type is not part of them, so the variants
    // that differ only in the return type (read, length and version returning long) share
    // the first name, and only the seek taking a long offset has a second one.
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
