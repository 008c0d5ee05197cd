// The power-cut simulator of the platform layer's test build.
//
// Only the test build of the platform layer (compiled with ZK_TEST_PLATFORM, linked into the
// test archive) has it; in the shipped library and tools the hooks below are empty inline
// functions that the compiler removes.
//
// While armed over a directory, the simulator follows every file call of the platform layer
// on paths below it: the bytes written through each stream or file object, which of them a sync made
// durable, and which names (files created, renamed, removed) a sync of their directory made
// durable (on Windows: a written-through move, or any file sync, which commits the file
// system's log of name changes); a directory made is such a name too, and everything below
// it is lost with it. It counts those calls; just after the chosen one it
// records what the disk would hold had the power failed then. ApplyCut later puts that
// picture on the disk: every file as of its last sync, every name as of its directory's
// last sync.
#ifndef ZK_COMMON_PLATFORM_POWERCUT_H
#define ZK_COMMON_PLATFORM_POWERCUT_H

#include <cstddef>
#include <cstdio>

namespace zkplat {

#ifdef ZK_TEST_PLATFORM

bool PowerCutTracking();
// The platform layer's reports. Before a call that may change the file at path (an open
// in mode, or with mode null a rename or removal): Touching. After it succeeded: a stream
// or file object (either known by its address) opened (any mode), bytes written through it
// at a position, a stream synced (namesToo: the sync also commits every pending name
// change), a stream about to close, a rename
// (writtenThrough: durable at once), a removal, a directory synced (path: any name in it),
// a file synced by its path.
void PowerCutTouching(const char* path, const char* mode);
void PowerCutOpened(const void* file, const char* path, const char* mode);
void PowerCutWrote(const void* file, long at, const void* bytes, size_t size);
void PowerCutSynced(const void* file, bool namesToo);
void PowerCutClosing(const void* file);
void PowerCutRenamed(const char* from, const char* to, bool writtenThrough);
void PowerCutRemoved(const char* path);
void PowerCutDirectorySynced(const char* path);
void PowerCutPathSynced(const char* path, bool namesToo);
void PowerCutMadeDirectory(const char* path);

namespace powercut {

enum class Loss {
    kUnsynced,  // every write since a file's last sync is gone
    kTorn,      // per file, some of those writes survive in order (the last one perhaps in
                // part) and the ranges of the others hold garbage
};

// Starts following the calls under root (a directory). The cut comes just after the
// cutAfter-th counted call (0: before any); seed chooses what a torn cut keeps.
void Arm(const char* root, unsigned cutAfter, Loss loss, unsigned seed);
// Stops following; the picture of the cut stays until ApplyCut or the next Arm.
void Disarm();
// Calls counted since Arm.
unsigned Calls();
// Whether the cut was reached (false: every call came before it and nothing is lost).
bool CutReached();
// Disarms, then puts the disk under root in the state the cut left: files and names as
// they were durable at the cut. Streams still open on those files must be closed first.
void ApplyCut();

}  // namespace powercut

#else

constexpr bool PowerCutTracking() { return false; }
inline void PowerCutTouching(const char*, const char*) {}
inline void PowerCutOpened(const void*, const char*, const char*) {}
inline void PowerCutWrote(const void*, long, const void*, size_t) {}
inline void PowerCutSynced(const void*, bool) {}
inline void PowerCutClosing(const void*) {}
inline void PowerCutRenamed(const char*, const char*, bool) {}
inline void PowerCutRemoved(const char*) {}
inline void PowerCutDirectorySynced(const char*) {}
inline void PowerCutPathSynced(const char*, bool) {}
inline void PowerCutMadeDirectory(const char*) {}

#endif

}  // namespace zkplat

#endif
