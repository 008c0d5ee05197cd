// The platform layer: every call that touches the operating system goes through here.
// One implementation file per OS (platform_posix.cpp, platform_win32.cpp); the stdio
// wrappers that are the same everywhere are in platform_stdio.cpp.
//
// Paths handed to these functions are written the library's way (either separator);
// the implementation converts them to what the file system wants.
#ifndef ZK_COMMON_PLATFORM_H
#define ZK_COMMON_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zkplat {

// --- stdio streams -------------------------------------------------------------------
// Thin wrappers so that every file access of the library passes one place
// (mode "rt" is accepted and means text reading).
FILE* FileOpen(const char* path, const char* mode);
int FileClose(FILE* stream);
size_t FileRead(void* buffer, size_t size, size_t count, FILE* stream);
size_t FileWrite(const void* buffer, size_t size, size_t count, FILE* stream);
int FileFlush(FILE* stream);
// Flushes the stream and forces what was written through it to the disk (fdatasync,
// FlushFileBuffers); false when the system does not confirm it. A save is complete only
// once each file it wrote has been synced this way.
bool FileSync(FILE* stream);
int FileSeek(FILE* stream, long offset, int origin);
long FileTell(FILE* stream);
bool FileEof(FILE* stream);
char* FileGets(char* buffer, int size, FILE* stream);
// Reads size bytes at offset of the stream's file without going through the stream's
// position or buffer (pread; ReadFile with an offset on Windows), so that threads may read
// one open file at once without a lock; returns the bytes read (fewer at the end of the
// file or on an error). On Windows the file pointer moves, so a stream that is also written
// is sought before each write, as every writer here does.
size_t FileReadAt(FILE* stream, void* buffer, size_t size, uint64_t offset);
// The length of the stream's file as the system has it (what was flushed through the
// stream included), without the file pointer, which concurrent FileReadAt calls move on
// Windows; -1 when it cannot be told.
int64_t FileLength(FILE* stream);

// --- file system ---------------------------------------------------------------------
struct PathInfo {
    bool isDirectory;
    uint32_t size;  // low 32 bits of the file size; 0 for a directory
};
// The first entry matching path (which may hold '*' and '?' in its last component).
bool FindFirst(const char* path, PathInfo* info);
// FileOpen that also tells what the open file is (info, when not null) and, when it fails,
// whether the path surely names nothing (missing, when not null), so that a caller need
// not query the path before opening it. path is taken literally (no search pattern). A
// stream it opens to be read with info asked for is a loose file's: on POSIX it has no
// descriptor of its own (fileno gives -1), so only the stdio calls above serve it, not
// FileReadAt, FileLength, FileTruncate or FileSync.
FILE* FileOpenWithInfo(const char* path, const char* mode, PathInfo* info, bool* missing);
bool RemoveFile(const char* path);
// Renames from over to in one step, replacing an existing file. On POSIX the new name
// reaches the disk with the next SyncParentDirectory of to; on Windows the move is
// written through before the call returns.
bool RenameOver(const char* from, const char* to);
// Forces the entries of the directory that holds path (names created, renamed or removed
// there) to the disk; always true on Windows, where renames are written through.
bool SyncParentDirectory(const char* path);
// RenameOver, then SyncParentDirectory(to): the replace that ends a save, on the disk when
// it returns true. False when the rename failed (nothing changed) or its sync did (the
// rename happened but may not survive a power cut).
bool ReplaceFile(const char* from, const char* to);
// Opens the file at path, forces its contents to the disk and closes it again, for a
// writer that syncs many files in one pass at the end.
bool SyncFileAt(const char* path);
// What one status call tells of a file, enough to see that it changed since it was last
// read: a write changes the size or the modification time, a replace the file's identity.
struct FileStamp {
    uint64_t size;
    int64_t modified;  // modification time, nanoseconds (100 ns steps on Windows)
    int64_t changed;   // status change time on POSIX, creation time on Windows
    uint64_t identity; // device and inode on POSIX, 0 on Windows
    bool operator==(const FileStamp& o) const {
        return size == o.size && modified == o.modified && changed == o.changed && identity == o.identity;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
// The stamp of the file at path in one status call (stat, GetFileAttributesEx); false when
// path names no file (or a directory).
bool GetFileStamp(const char* path, FileStamp* stamp);
// Creates a directory; false if it cannot (normally because it exists).
bool MakeDirectory(const char* path);
// Removes an empty directory; false if it cannot.
bool RemoveEmptyDirectory(const char* path);
// Whether path itself, not what it may point to, is a symbolic link (on Windows: any
// reparse point, such as a junction).
bool IsSymbolicLink(const char* path);

// What a path names, for the tools that walk trees and check that a file stays the same
// while they read it. Sizes here are 64-bit (the library's own queries keep 32 bits).
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kFifo, kSocket, kDevice };
struct FileStatus {
    FileKind kind;
    uint64_t size;     // 0 for a directory
    int64_t modified;  // last change of the contents, in nanoseconds since 1970
    int64_t changed;   // last change of the contents or the attributes (POSIX ctime)
    uint64_t device;   // device and inode (on Windows: volume serial and file index)
    uint64_t inode;    // identify the file: a directory seen twice is a cycle
};
// The status of what path names, taken literally (no search pattern). With follow a
// symbolic link answers for its target; without, for itself. False when nothing is there
// (or, following, when a link's target is missing).
bool StatPath(const char* path, bool follow, FileStatus* status);
// Cuts the stream's file back to length, dropping what the stream still holds unwritten,
// and leaves the stream at the new end; false when the system refuses. errno is kept.
bool FileTruncate(FILE* stream, uint64_t length);

// Directory listing of "dir*.*": every entry, including "." and "..".
struct DirEntry {
    char name[260];
    bool isDirectory;
    uint32_t size;
};
struct DirListing;
// Starts a listing of the directory (given with its trailing separator); null on failure.
DirListing* ListFirst(const char* directory, DirEntry* entry);
// Next entry; false when exhausted.
bool ListNext(DirListing* listing, DirEntry* entry);
void ListClose(DirListing* listing);

// --- locks and counters --------------------------------------------------------------
// A recursive critical section.
struct CriticalSection;
CriticalSection* CsCreate();
void CsDelete(CriticalSection* cs);
void CsEnter(CriticalSection* cs);
void CsLeave(CriticalSection* cs);
int32_t AtomicIncrement(volatile int32_t* value);  // returns the new value
int32_t AtomicDecrement(volatile int32_t* value);  // returns the new value
// A fence on every thread of the process: when ProcessBarrier returns, each thread has
// passed a full memory fence since the call began, so the plain stores it made before are
// seen by the caller, and its loads after see the caller's earlier stores. Where the system
// has none (EnableProcessBarrier, called once before, says false), it fences the caller only.
bool EnableProcessBarrier();
void ProcessBarrier();

// --- run-time loading ----------------------------------------------------------------
void* LibraryLoad(const char* path);
void* LibrarySymbol(void* library, const char* name);
void LibraryFree(void* library);
// Full path of the file of this library's own module (or of the program it is linked into).
bool OwnModulePath(char* buffer, size_t size);
// Full path of the file of the module that holds address (a function of a shared library
// the program is linked with: where that library looks for files beside its own).
bool ModulePathOf(const void* address, char* buffer, size_t size);

// --- user-visible output -------------------------------------------------------------
// Shows a failure (text and caption are GBK bytes; english says the same for a console)
// and ends the process with exit code -1.
[[noreturn]] void FatalMessageAndExit(const char* text, const char* caption, const char* english);
// Echo to the debugger's output channel, where one exists.
void DebugOutput(const char* text);
// Whether the stream is a terminal (progress displays are drawn only there).
bool IsTerminal(FILE* stream);
// The width in columns of the terminal the stream writes to; 0 when it is none or the
// system does not tell.
int TerminalColumns(FILE* stream);
// Puts the stream into binary mode (no newline translation), where the OS has one.
void SetBinaryMode(FILE* stream);

// --- processors ------------------------------------------------------------------------
// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

// --- time and text -------------------------------------------------------------------
bool LocalTime(time_t when, struct tm* out);
// Case-sensitive comparison of multibyte texts (<0, 0, >0).
int CompareText(const char* a, const char* b);

}  // namespace zkplat

#endif
