/*
 * Frees owned bytes, merely forgets lent ones, and resets to owning.
 */
#include "datapack/DFileBuffer.h"

#include <cstdlib>

void DFileBuffer::FreeData() {
    if (ownsData) free(data);
    data = nullptr;
    ownsData = true;
}
