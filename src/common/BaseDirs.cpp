/*
 * Holds two process-wide pointers; a null one, whether given or never set, reads back as empty
 * text.
 */
#include "common/BaseDirs.h"

namespace {
const char* g_dir1 = nullptr;
const char* g_dir2 = nullptr;
}  // namespace

void SetBaseDirs(const char* dir1, const char* dir2) {
    g_dir1 = dir1;
    g_dir2 = dir2;
}

const char* BaseDir1() { return g_dir1 ? g_dir1 : ""; }

const char* BaseDir2() { return g_dir2 ? g_dir2 : ""; }
