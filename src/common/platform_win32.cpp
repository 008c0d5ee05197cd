// Win32 implementation of the platform layer.
#include <windows.h>
// <windows.h> maps ReplaceFile to its ANSI/wide variant; ours is a different function.
#undef ReplaceFile

#include <direct.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <io.h>
#include <mbstring.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "common/platform_disk_files.h"
#include "common/platform_faults.h"
#include "common/platform_powercut.h"

namespace {
// Recorded when the process attaches the library; null when the code is linked into a
// program, where GetModuleFileNameA of null names the program's file.
HMODULE g_module = nullptr;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

namespace zkplat {

namespace {
// Moves size bytes at offset of the descriptor's file in pieces of at most 1 GiB, each
// naming its offset (so no file pointer is shared); move(file, at, done, want, &moved)
// is ReadFile or WriteFile of want bytes at the buffer's byte done. Returns the bytes moved
// before the first piece that failed or moved nothing.
template <typename Move>
size_t TransferAt(int fd, size_t size, uint64_t offset, Move move) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) return 0;
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD want = static_cast<DWORD>(size - done < (1u << 30) ? size - done : (1u << 30));
        DWORD moved = 0;
        if (!move(file, &at, done, want, &moved) || moved == 0) break;
        done += moved;
    }
    return done;
}

size_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return TransferAt(fd, size, offset, [buffer](HANDLE file, OVERLAPPED* at, size_t done, DWORD want, DWORD* got) {
        return ReadFile(file, static_cast<char*>(buffer) + done, want, got, at) != 0;
    });
}
}  // namespace

size_t FileReadAt(FILE* stream, void* buffer, size_t size, uint64_t offset) {
    // A failed read delivers half of what was asked for (a short count).
    if (FaultNow(kFaultRead)) {
        size_t done = ReadAt(_fileno(stream), buffer, size / 2, offset);
        errno = EIO;
        return done;
    }
    return ReadAt(_fileno(stream), buffer, size, offset);
}

namespace {
// fopen, but a file to be read is opened by handle first: a name that is not there (the
// loose-file lookup before every packaged file) then costs one system call, and not the
// run-time's search for a free stream, whose process-wide lock threads looking up files at
// once would meet. Other failures are left to fopen, for the run-time's own errno.
FILE* OpenStream(const char* path, const char* mode) {
    bool binary = !strcmp(mode, "rb");
    if (!binary && strcmp(mode, "r") && strcmp(mode, "rt")) return fopen(path, mode);
    // The sharing the run-time's fopen asks for.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return fopen(path, mode);
        errno = ENOENT;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        CloseHandle(file);
        return fopen(path, mode);
    }
    FILE* stream = _fdopen(fd, mode);
    if (!stream) {
        int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}
}  // namespace

FILE* FileOpen(const char* path, const char* mode) {
    return FileOpenWithInfo(path, mode, nullptr, nullptr);
}

FILE* FileOpenWithInfo(const char* path, const char* mode, PathInfo* info, bool* missing) {
    if (missing) *missing = false;
    if (!path || !mode) return nullptr;
    if (FaultNow(kFaultOpen)) {
        errno = EIO;
        return nullptr;
    }
    PowerCutTouching(path, mode);
    FILE* stream = OpenStream(path, mode);  // the run-time and Windows accept either separator
    if (!stream) {
        if (missing) *missing = errno == ENOENT;
        return nullptr;
    }
    if (info) {
        struct _stat64 st;
        if (_fstat64(_fileno(stream), &st) != 0) {
            fclose(stream);
            return nullptr;
        }
        info->isDirectory = false;  // the run-time refuses to open a directory
        info->size = static_cast<uint32_t>(st.st_size);
    }
    PowerCutOpened(stream, path, mode);
    return stream;
}

namespace disk {

// The run-time's low-level open, as fopen uses it (either separator, no sharing denied, no
// directory), in binary mode.
Handle OpenForReading(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

Handle OpenForWriting(const char* path, WriteMode mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int flags = _O_RDWR | _O_BINARY | _O_NOINHERIT;
    if (mode == WriteMode::kCreate) return _open(path, flags | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (mode == WriteMode::kAppend) return _open(path, flags | _O_CREAT, _S_IREAD | _S_IWRITE);
    return _open(path, flags);
}

size_t ReadAt(Handle file, void* buffer, size_t size, uint64_t offset) {
    return zkplat::ReadAt(file, buffer, size, offset);
}

size_t WriteAt(Handle fd, const void* data, size_t size, uint64_t offset) {
    auto write = [data](HANDLE file, OVERLAPPED* at, size_t done, DWORD want, DWORD* put) {
        if (::WriteFile(file, static_cast<const char*>(data) + done, want, put, at) && *put != 0) return true;
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return false;
    };
    return zkplat::TransferAt(fd, size, offset, write);
}

int64_t Length(Handle fd) {
    LARGE_INTEGER size;
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

bool Sync(Handle fd) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
}

bool Truncate(Handle file, uint64_t length) { return _chsize_s(file, static_cast<__int64>(length)) == 0; }

bool Close(Handle file) { return _close(file) == 0; }

}  // namespace disk

int64_t FileLength(FILE* stream) {
    struct _stat64 st;
    if (!stream || _fstat64(_fileno(stream), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FindFirst(const char* path, PathInfo* info) {
    if (!path || !*path) return false;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    if (info) {
        info->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info->size = info->isDirectory ? 0u : static_cast<uint32_t>(data.nFileSizeLow);
    }
    return true;
}

bool GetFileStamp(const char* path, FileStamp* stamp) {
    if (!path || !*path || !stamp) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) == 0 ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    stamp->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->modified = ticks(data.ftLastWriteTime) * 100;
    stamp->changed = ticks(data.ftCreationTime) * 100;
    stamp->identity = 0;
    return true;
}

bool RemoveFile(const char* path) {
    if (FaultNow(kFaultRemove)) return false;
    PowerCutTouching(path, nullptr);
    if (DeleteFileA(path) == 0) return false;
    PowerCutRemoved(path);
    return true;
}

bool RenameOver(const char* from, const char* to) {
    if (FaultNow(kFaultReplace)) return false;
    // Written through: the move is on the disk when the call returns.
    PowerCutTouching(from, nullptr);
    PowerCutTouching(to, nullptr);
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return false;
    PowerCutRenamed(from, to, true);
    return true;
}

bool SyncParentDirectory(const char*) { return true; }

bool ReplaceFile(const char* from, const char* to) { return RenameOver(from, to); }

bool FileSync(FILE* stream) {
    if (!stream || fflush(stream) != 0) return false;
    if (FaultNow(kFaultSync)) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE || FlushFileBuffers(handle) == 0) return false;
    PowerCutSynced(stream, true);
    return true;
}

bool SyncFileAt(const char* path) {
    if (FaultNow(kFaultSync)) return false;
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool synced = FlushFileBuffers(handle) != 0;
    if (CloseHandle(handle) == 0) synced = false;
    if (synced) PowerCutPathSynced(path, true);
    return synced;
}

bool MakeDirectory(const char* path) {
    if (_mkdir(path) != 0) return false;
    PowerCutMadeDirectory(path);
    return true;
}

bool RemoveEmptyDirectory(const char* path) { return RemoveDirectoryA(path) != 0; }

bool IsSymbolicLink(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {
// FILETIME (100 ns since 1601) as nanoseconds since 1970.
int64_t Nanoseconds(uint64_t ticks) {
    const uint64_t kEpoch = 116444736000000000ull;
    return ticks < kEpoch ? 0 : static_cast<int64_t>((ticks - kEpoch) * 100);
}
uint64_t Ticks(FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
}  // namespace

bool StatPath(const char* path, bool follow, FileStatus* status) {
    if (!path || !*path || std::strpbrk(path, "*?")) return false;
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    bool known = GetFileInformationByHandle(handle, &info) != 0;
    bool hasBasic = known && GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (!known) return false;
    if (status) {
        DWORD attributes = info.dwFileAttributes;
        status->kind = !follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::kSymbolicLink
                       : (attributes & FILE_ATTRIBUTE_DIRECTORY)           ? FileKind::kDirectory
                       : type == FILE_TYPE_CHAR                            ? FileKind::kDevice
                       : type == FILE_TYPE_PIPE                            ? FileKind::kFifo
                                                                           : FileKind::kRegular;
        status->size = status->kind == FileKind::kDirectory
                           ? 0
                           : (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        status->modified = Nanoseconds(Ticks(info.ftLastWriteTime));
        status->changed = hasBasic ? Nanoseconds(static_cast<uint64_t>(basic.ChangeTime.QuadPart))
                                   : status->modified;
        status->device = info.dwVolumeSerialNumber;
        status->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return true;
}

bool FileTruncate(FILE* stream, uint64_t length) {
    if (!stream) return false;
    int error = errno;
    // A flush that fails drops what the stream held (the run-time empties its buffer
    // either way); those bytes belong to what is being cut away.
    fflush(stream);
    clearerr(stream);
    bool cut = _chsize_s(_fileno(stream), static_cast<__int64>(length)) == 0 &&
               _fseeki64(stream, 0, SEEK_END) == 0;
    errno = error;
    return cut;
}

struct DirListing {
    intptr_t find;
};

namespace {
void FillEntry(const _finddata_t& data, DirEntry* entry) {
    strncpy(entry->name, data.name, sizeof(entry->name) - 1);
    entry->name[sizeof(entry->name) - 1] = '\0';
    entry->isDirectory = (data.attrib & _A_SUBDIR) != 0;
    entry->size = entry->isDirectory ? 0u : static_cast<uint32_t>(data.size);
}
}  // namespace

DirListing* ListFirst(const char* directory, DirEntry* entry) {
    std::string pattern = directory ? directory : "";
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
    pattern += "*.*";
    _finddata_t data;
    intptr_t find = _findfirst(pattern.c_str(), &data);
    if (find == -1) return nullptr;
    FillEntry(data, entry);
    return new DirListing{find};
}

bool ListNext(DirListing* listing, DirEntry* entry) {
    if (!listing) return false;
    _finddata_t data;
    if (_findnext(listing->find, &data) != 0) return false;
    FillEntry(data, entry);
    return true;
}

void ListClose(DirListing* listing) {
    if (!listing) return;
    _findclose(listing->find);
    delete listing;
}

struct CriticalSection {
    CRITICAL_SECTION section;
};

CriticalSection* CsCreate() {
    CriticalSection* cs = new CriticalSection;
    InitializeCriticalSection(&cs->section);
    return cs;
}

void CsDelete(CriticalSection* cs) {
    if (!cs) return;
    DeleteCriticalSection(&cs->section);
    delete cs;
}

void CsEnter(CriticalSection* cs) { EnterCriticalSection(&cs->section); }

void CsLeave(CriticalSection* cs) { LeaveCriticalSection(&cs->section); }

static_assert(sizeof(LONG) == sizeof(int32_t), "interlocked operations work on 32 bits");

// FlushProcessWriteBuffers would serve, but Wine, where the tests run, does not promise to
// do what it does on Windows: the handle slots' readers fence instead.
bool EnableProcessBarrier() { return false; }

void ProcessBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

int32_t AtomicIncrement(volatile int32_t* value) {
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t AtomicDecrement(volatile int32_t* value) {
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}

void* LibraryLoad(const char* path) {
    // LoadLibraryA wants backslashes in a path.
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '/') c = '\\';
    return reinterpret_cast<void*>(LoadLibraryA(p.c_str()));
}

void* LibrarySymbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void LibraryFree(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

bool OwnModulePath(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    DWORD n = GetModuleFileNameA(g_module, buffer, static_cast<DWORD>(size));
    return n > 0 && n < size;  // n == size means the path was cut
}

bool ModulePathOf(const void* address, char* buffer, size_t size) {
    HMODULE module = nullptr;
    if (!buffer || size == 0 ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return false;
    DWORD n = GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
    return n > 0 && n < size;
}

void FatalMessageAndExit(const char* text, const char* caption, const char* english) {
    // For a console too (in the same narrow code page), and first: where no desktop
    // exists, the box returns at once.
    fprintf(stderr, "%s: %s\n%s\n", caption ? caption : "", text ? text : "",
            english ? english : "");
    fflush(stderr);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
    exit(-1);
}

bool IsTerminal(FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

int TerminalColumns(FILE* stream) {
    if (!stream) return 0;
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

unsigned UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++count;
    if (count > 0) return count;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void SetBinaryMode(FILE* stream) {
    if (stream) _setmode(_fileno(stream), _O_BINARY);
}

void DebugOutput(const char* text) { OutputDebugStringA(text ? text : ""); }

bool LocalTime(time_t when, struct tm* out) { return localtime_s(out, &when) == 0; }

int CompareText(const char* a, const char* b) {
    return _mbscmp(reinterpret_cast<const unsigned char*>(a),
                   reinterpret_cast<const unsigned char*>(b));
}

}  // namespace zkplat
