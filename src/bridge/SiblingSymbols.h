// The sibling library's file name and the decorated names of its functions, in the order
// they are looked up. This is the one table to change for another compiler's names.
#ifndef ZK_BRIDGE_SIBLINGSYMBOLS_H
#define ZK_BRIDGE_SIBLINGSYMBOLS_H

#include <cstddef>

// The functions of the sibling, in lookup order.
enum SiblingSlot {
    SIBLING_OPEN_ARCHIVE,
    SIBLING_CLOSE_ARCHIVE,
    SIBLING_CHECK,
    SIBLING_DUMP,
    SIBLING_UNDUMP,
    SIBLING_OPEN,
    SIBLING_CLOSE,
    SIBLING_READ,
    SIBLING_SEEK,
    SIBLING_TELL,
    SIBLING_IS_EOF,
    SIBLING_GET_LEN,
    SIBLING_VERSION,
    SIBLING_INIT,  // optional
    SIBLING_SLOT_COUNT
};

struct SiblingSymbol {
    SiblingSlot slot;
    const char* decorated;
    bool longOffset;  // the seek that takes a long offset instead of an int
};

// Names of one slot are tried in the order they stand here.
extern const SiblingSymbol kSiblingSymbols[];
extern const size_t kSiblingSymbolCount;

// The plain name of a slot's function, for messages.
const char* SiblingFunctionName(SiblingSlot slot);

// The sibling's file name (bridge/SiblingPath.h says where it is looked for; zkpack looks
// there too before it sets a view up).
#if defined(_WIN32)
inline constexpr char kSiblingFileName[] = "ZkPackageWdf.dll";
#else
inline constexpr char kSiblingFileName[] = "libZkPackageWdf.so";
#endif

#endif
