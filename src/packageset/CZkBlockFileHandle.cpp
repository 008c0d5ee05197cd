/*
 * Seeking changes only a number: no block is read or dropped here, and the next read finds its
 * own.
 */
#include "packageset/CZkBlockFileHandle.h"

bool CZkBlockFileHandle::Seek(long offset, ZKSEEKMODE origin) {
    if (position > length) return false;
    uint32_t delta = static_cast<uint32_t>(offset);
    switch (origin) {
        case ZKSEEKMODE_SET: position = delta; break;
        case ZKSEEKMODE_CUR: position += delta; break;
        case ZKSEEKMODE_END: position = length + delta; break;
    }
    return true;
}
