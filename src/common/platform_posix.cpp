// POSIX implementation of the platform layer.
#include "common/platform.h"
#include "common/platform_disk_files.h"
#include "common/platform_faults.h"
#include "common/platform_posix_resolve.h"
#include "common/platform_powercut.h"
#include "common/platform_spin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <iconv.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zkplat {

namespace {
size_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}
}  // namespace

size_t FileReadAt(FILE* stream, void* buffer, size_t size, uint64_t offset) {
    // A failed read delivers half of what was asked for (a short count).
    if (FaultNow(kFaultRead)) {
        size_t done = ReadAt(fileno(stream), buffer, size / 2, offset);
        errno = EIO;
        return done;
    }
    return ReadAt(fileno(stream), buffer, size, offset);
}

namespace {

// The library composes paths with either separator; the POSIX file system wants '/'.
std::string HostPath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Whether an exact path that failed may still name something spelled in another case.
bool AbsentAsSpelled(int error) { return error == ENOENT || error == ENOTDIR; }

// The path a call that creates or replaces uses: its directories resolved, and its last
// component too when that exists in some case (else it keeps the name it was given).
std::string CreationPath(const std::string& host) {
    std::string resolved;
    return ResolvePath(host, Want::kCreate, &resolved) ? resolved : host;
}

// Runs op on the exact path; only when that finds nothing, on the path resolved without
// regard to case. errno is the exact path's when nothing matches. Where the cache already
// knows the exact path's directory to be spelled otherwise, the failing call is skipped.
template <class Op>
auto OnResolved(const std::string& host, Op op) -> decltype(op(host)) {
    std::string known;
    switch (LookUpRespelled(host, &known)) {
        case Known::kResolved:
            return op(known);
        case Known::kAbsent:
            errno = ENOENT;
            return decltype(op(host))();
        case Known::kUnknown:
            break;
    }
    auto result = op(host);
    if (result || !AbsentAsSpelled(errno)) return result;
    int error = errno;
    std::string resolved;
    if (ResolvePath(host, Want::kExisting, &resolved)) return op(resolved);
    errno = error;
    return result;
}

bool StatEntry(const std::string& path, PathInfo* info) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (info) {
        info->isDirectory = S_ISDIR(st.st_mode);
        info->size = info->isDirectory ? 0u : static_cast<uint32_t>(st.st_size);
    }
    return true;
}

// fopen, but a file to be read is opened by descriptor first: a name that is not there (the
// loose-file lookup before every packaged file) then costs one system call, and not the C
// library's stream allocation and its process-wide list of streams, whose lock threads
// looking up files at once would meet.
FILE* OpenStream(const std::string& path, const std::string& mode) {
    if (mode != "r" && mode != "rb") return fopen(path.c_str(), mode.c_str());
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode.c_str());
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

// The stream of a loose file that FileOpenWithInfo hands out: stdio over the descriptor
// through fopencookie. fdopen would ask the system for the descriptor's flags, and the
// stream's first read for the file's block size (its buffer's size): two system calls
// that fopen, fread and fclose of a small file do not make. The stream's buffer has the
// block size that fstat told, as fopen's would, so that reads of a block or more go to the
// caller's memory directly. This stream has no descriptor of its own (fileno gives -1); it
// is read, sought and closed through stdio only, and its close closes the descriptor and
// frees the buffer.
struct LooseCookie {
    int fd;  // the stream's buffer follows in the same allocation
    char* Buffer() { return reinterpret_cast<char*>(this + 1); }
};

int DescriptorOf(void* cookie) { return static_cast<LooseCookie*>(cookie)->fd; }

ssize_t ReadDescriptor(void* cookie, char* buffer, size_t size) {
    ssize_t n;
    do {
        n = read(DescriptorOf(cookie), buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int SeekDescriptor(void* cookie, off64_t* offset, int origin) {
    off_t at = lseek(DescriptorOf(cookie), static_cast<off_t>(*offset), origin);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int CloseDescriptor(void* cookie) {
    int closed = close(DescriptorOf(cookie));
    free(cookie);
    return closed;
}

FILE* StreamOverDescriptor(int fd, const struct stat& st) {
    size_t size = st.st_blksize >= 512 && st.st_blksize <= (1 << 16) ? static_cast<size_t>(st.st_blksize)
                                                                       : static_cast<size_t>(BUFSIZ);
    auto* cookie = static_cast<LooseCookie*>(malloc(sizeof(LooseCookie) + size));
    FILE* stream = nullptr;
    if (cookie) {
        cookie->fd = fd;
        cookie_io_functions_t io = {ReadDescriptor, nullptr, SeekDescriptor, CloseDescriptor};
        stream = fopencookie(cookie, "rb", io);
    }
    if (!stream) {
        int error = cookie ? errno : ENOMEM;
        free(cookie);
        close(fd);
        errno = error;
        return nullptr;
    }
    setvbuf(stream, cookie->Buffer(), _IOFBF, size);
    return stream;
}

// A loose file opened to be read: the descriptor, then its status (what it is, how long),
// then the stream over it.
FILE* OpenLooseFile(const std::string& host, PathInfo* info) {
    int fd = -1;
    OnResolved(host, [&fd](const std::string& p) {
        fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0;
    });
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A directory opens here but not on Windows; it is refused the same way.
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    *info = PathInfo{false, static_cast<uint32_t>(st.st_size)};
    return StreamOverDescriptor(fd, st);
}
}  // namespace

FILE* FileOpen(const char* path, const char* mode) { return FileOpenWithInfo(path, mode, nullptr, nullptr); }

FILE* FileOpenWithInfo(const char* path, const char* mode, PathInfo* info, bool* missing) {
    if (missing) *missing = false;
    if (!path || !mode) return nullptr;
    std::string m = mode;
    if (m == "rt") m = "r";
    if (FaultNow(kFaultOpen)) {
        errno = EIO;
        return nullptr;
    }
    PowerCutTouching(path, m.c_str());
    std::string host = HostPath(path);
    if (info && (m == "r" || m == "rb")) {
        FILE* stream = OpenLooseFile(host, info);
        if (!stream && missing) *missing = errno == ENOENT || errno == ENOTDIR;
        return stream;
    }
    FILE* stream = m.find_first_of("wa") != std::string::npos
                       ? fopen(CreationPath(host).c_str(), m.c_str())
                       : OnResolved(host, [&m](const std::string& p) { return OpenStream(p, m); });
    if (!stream) {
        if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
        return nullptr;
    }
    // A directory opens as a stream here but not on Windows; refuse it the same way.
    struct stat st;
    bool known = fstat(fileno(stream), &st) == 0;
    if ((known && S_ISDIR(st.st_mode)) || (!known && info)) {
        fclose(stream);
        errno = known ? EISDIR : EIO;
        return nullptr;
    }
    if (info) *info = PathInfo{false, static_cast<uint32_t>(st.st_size)};
    PowerCutOpened(stream, path, m.c_str());
    return stream;
}

int64_t FileLength(FILE* stream) {
    struct stat st;
    if (!stream || fstat(fileno(stream), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace disk {

namespace {
// The descriptor of an open that found something, -1 (errno set) otherwise; a directory is
// refused as it is on Windows.
Handle RefuseDirectory(int fd) {
    struct stat st;
    if (fd < 0 || (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))) return fd;
    close(fd);
    errno = EISDIR;
    return -1;
}
}  // namespace

Handle OpenForReading(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    OnResolved(HostPath(path), [&fd](const std::string& p) {
        fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0;
    });
    return RefuseDirectory(fd);
}

Handle OpenForWriting(const char* path, WriteMode mode) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    std::string host = HostPath(path);
    int fd = -1;
    if (mode != WriteMode::kUpdate) {
        int flags = O_RDWR | O_CREAT | O_CLOEXEC | (mode == WriteMode::kCreate ? O_TRUNC : 0);
        fd = open(CreationPath(host).c_str(), flags, 0666);
    } else {
        OnResolved(host, [&fd](const std::string& p) {
            fd = open(p.c_str(), O_RDWR | O_CLOEXEC);
            return fd >= 0;
        });
    }
    return RefuseDirectory(fd);
}

size_t ReadAt(Handle file, void* buffer, size_t size, uint64_t offset) {
    return zkplat::ReadAt(file, buffer, size, offset);
}

size_t WriteAt(Handle file, const void* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(file, static_cast<const char*>(data) + done, size - done,
                           static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t Length(Handle file) {
    struct stat st;
    return fstat(file, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The data and the size that reaching it needs; timestamps may lag.
bool Sync(Handle file) { return fdatasync(file) == 0; }

bool Truncate(Handle file, uint64_t length) { return ftruncate(file, static_cast<off_t>(length)) == 0; }

bool Close(Handle file) { return close(file) == 0; }

}  // namespace disk

bool FindFirst(const char* path, PathInfo* info) {
    if (!path || !*path) return false;
    std::string p = HostPath(path);
    if (p.find_first_of("*?") == std::string::npos)
        return OnResolved(p, [info](const std::string& q) { return StatEntry(q, info); });
    // A search pattern: the entry of its directory that matches (as ResolvePattern chooses).
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
    if (dir.empty()) dir = "/";
    std::string pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string entry;
    return ResolvePattern(dir, pattern, &entry) && StatEntry(entry, info);
}

bool GetFileStamp(const char* path, FileStamp* stamp) {
    if (!path || !*path || !stamp) return false;
    struct stat st;
    auto status = [&st](const std::string& p) { return stat(p.c_str(), &st) == 0; };
    if (!OnResolved(HostPath(path), status) || S_ISDIR(st.st_mode)) return false;
    auto nanoseconds = [](const struct timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    stamp->size = static_cast<uint64_t>(st.st_size);
    stamp->modified = nanoseconds(st.st_mtim);
    stamp->changed = nanoseconds(st.st_ctim);
    stamp->identity = (static_cast<uint64_t>(st.st_dev) << 32) ^ static_cast<uint64_t>(st.st_ino);
    return true;
}

bool RemoveFile(const char* path) {
    if (FaultNow(kFaultRemove)) {
        errno = EIO;
        return false;
    }
    PowerCutTouching(path, nullptr);
    if (!OnResolved(HostPath(path), [](const std::string& p) { return unlink(p.c_str()) == 0; })) return false;
    PowerCutRemoved(path);
    return true;
}

bool RenameOver(const char* from, const char* to) {
    if (FaultNow(kFaultReplace)) {
        errno = EIO;
        return false;
    }
    PowerCutTouching(from, nullptr);
    PowerCutTouching(to, nullptr);
    std::string source = HostPath(from), resolved;
    if (ResolvePath(source, Want::kExisting, &resolved)) source = resolved;
    if (rename(source.c_str(), CreationPath(HostPath(to)).c_str()) != 0) return false;
    PowerCutRenamed(from, to, false);
    return true;
}

namespace {
// fsync of what the descriptor opened at path (a file or a directory) names.
bool SyncOpened(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}
}  // namespace

bool FileSync(FILE* stream) {
    if (!stream || fflush(stream) != 0) return false;
    if (FaultNow(kFaultSync)) {
        errno = EIO;
        return false;
    }
    // The data and the size that reaching it needs; timestamps may lag.
    if (fdatasync(fileno(stream)) != 0) return false;
    PowerCutSynced(stream, false);
    return true;
}

bool SyncParentDirectory(const char* path) {
    if (FaultNow(kFaultSync)) {
        errno = EIO;
        return false;
    }
    std::string p = HostPath(path);
    size_t slash = p.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    // The trailing separator: only a directory may answer the name.
    if (!OnResolved(directory + "/", [](const std::string& d) { return SyncOpened(d, O_RDONLY | O_DIRECTORY); }))
        return false;
    PowerCutDirectorySynced(path);
    return true;
}

bool ReplaceFile(const char* from, const char* to) {
    return RenameOver(from, to) && SyncParentDirectory(to);
}

bool SyncFileAt(const char* path) {
    if (FaultNow(kFaultSync)) {
        errno = EIO;
        return false;
    }
    if (!OnResolved(HostPath(path), [](const std::string& p) { return SyncOpened(p, O_RDONLY); })) return false;
    PowerCutPathSynced(path, false);
    return true;
}

bool MakeDirectory(const char* path) {
    if (mkdir(CreationPath(HostPath(path)).c_str(), 0777) != 0) return false;
    PowerCutMadeDirectory(path);
    return true;
}

bool RemoveEmptyDirectory(const char* path) { return rmdir(HostPath(path).c_str()) == 0; }

bool IsSymbolicLink(const char* path) {
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {
FileKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return FileKind::kDirectory;
    if (S_ISLNK(mode)) return FileKind::kSymbolicLink;
    if (S_ISFIFO(mode)) return FileKind::kFifo;
    if (S_ISSOCK(mode)) return FileKind::kSocket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
    return FileKind::kRegular;
}

int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

bool StatPath(const char* path, bool follow, FileStatus* status) {
    if (!path || !*path) return false;
    struct stat st;
    auto query = [&st, follow](const std::string& p) {
        return (follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st)) == 0;
    };
    if (!OnResolved(HostPath(path), query)) return false;
    if (status) {
        status->kind = KindOf(st.st_mode);
        status->size = status->kind == FileKind::kDirectory ? 0 : static_cast<uint64_t>(st.st_size);
        status->modified = Nanoseconds(st.st_mtim);
        status->changed = Nanoseconds(st.st_ctim);
        status->device = static_cast<uint64_t>(st.st_dev);
        status->inode = static_cast<uint64_t>(st.st_ino);
    }
    return true;
}

bool FileTruncate(FILE* stream, uint64_t length) {
    if (!stream) return false;
    int error = errno;
    // Bytes a failed write left in the stream's buffer belong to what is being cut away;
    // a later flush would otherwise write them past the new end.
    __fpurge(stream);
    clearerr(stream);
    bool cut = ftruncate(fileno(stream), static_cast<off_t>(length)) == 0 &&
               fseek(stream, 0, SEEK_END) == 0;
    errno = error;
    return cut;
}

struct DirListing {
    DIR* dir;
    std::string base;
};

namespace {
bool FillEntry(DirListing* listing, DirEntry* entry) {
    while (dirent* e = readdir(listing->dir)) {
        size_t n = strlen(e->d_name);
        if (n >= sizeof(entry->name)) continue;  // cannot be named in a 260-byte buffer
        memcpy(entry->name, e->d_name, n + 1);
        PathInfo info{false, 0};
        if (!StatEntry(listing->base + e->d_name, &info)) continue;  // vanished meanwhile
        entry->isDirectory = info.isDirectory;
        entry->size = info.size;
        return true;
    }
    return false;
}
}  // namespace

DirListing* ListFirst(const char* directory, DirEntry* entry) {
    std::string base = HostPath(directory);
    if (!base.empty() && base.back() != '/') base += '/';
    if (base.empty()) base = "./";
    DIR* d = OnResolved(base, [&base](const std::string& p) {
        base = p;
        return opendir(p.c_str());
    });
    if (!d) return nullptr;
    DirListing* listing = new DirListing{d, base};
    if (!FillEntry(listing, entry)) {
        ListClose(listing);
        return nullptr;
    }
    return listing;
}

bool ListNext(DirListing* listing, DirEntry* entry) {
    return listing && FillEntry(listing, entry);
}

void ListClose(DirListing* listing) {
    if (!listing) return;
    closedir(listing->dir);
    delete listing;
}

struct CriticalSection {
    pthread_mutex_t mutex;
};

CriticalSection* CsCreate() {
    CriticalSection* cs = new CriticalSection;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return cs;
}

void CsDelete(CriticalSection* cs) {
    if (!cs) return;
    pthread_mutex_destroy(&cs->mutex);
    delete cs;
}

void CsEnter(CriticalSection* cs) {
    LockAfterBriefSpin([cs] { return pthread_mutex_trylock(&cs->mutex) == 0; },
                       [cs] { pthread_mutex_lock(&cs->mutex); });
}

void CsLeave(CriticalSection* cs) { pthread_mutex_unlock(&cs->mutex); }

int32_t AtomicIncrement(volatile int32_t* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t AtomicDecrement(volatile int32_t* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

namespace {
std::atomic<bool> g_processBarrier{false};
}  // namespace

bool EnableProcessBarrier() {
    // membarrier's private expedited command interrupts only the CPUs running this process's
    // threads; a process registers for it once.
    static const bool enabled = [] {
        long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        bool ok = commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
                  syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        g_processBarrier.store(ok, std::memory_order_relaxed);
        return ok;
    }();
    return enabled;
}

void ProcessBarrier() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!g_processBarrier.load(std::memory_order_relaxed)) return;
    // A child made by fork starts unregistered: it registers (once) and asks again.
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0 &&
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0)
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

void* LibraryLoad(const char* path) { return dlopen(HostPath(path).c_str(), RTLD_NOW | RTLD_LOCAL); }

void* LibrarySymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void LibraryFree(void* library) {
    if (library) dlclose(library);
}

bool OwnModulePath(char* buffer, size_t size) {
    return ModulePathOf(reinterpret_cast<const void*>(&OwnModulePath), buffer, size);
}

bool ModulePathOf(const void* address, char* buffer, size_t size) {
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return false;
    // The program itself has an empty name in the link map (dli_fname is then its argv[0],
    // relative to a directory it may have left); the kernel knows its file.
    char resolved[4096];
    const char* name = nullptr;
    if (map && map->l_name && map->l_name[0]) {
        name = realpath(map->l_name, resolved) ? resolved : map->l_name;
    } else {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return false;
        resolved[n] = '\0';
        name = resolved;
    }
    size_t n = strlen(name);
    if (n + 1 > size) return false;
    memcpy(buffer, name, n + 1);
    return true;
}

namespace {
std::string GbkToUtf8(const char* text) {
    std::string in = text ? text : "";
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* src = &in[0];
    size_t srcLeft = in.size();
    char* dst = &out[0];
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return in;
    out.resize(out.size() - dstLeft);
    return out;
}
}  // namespace

void FatalMessageAndExit(const char* text, const char* caption, const char* english) {
    fprintf(stderr, "%s: %s\n%s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str(),
            english ? english : "");
    fflush(stderr);
    exit(-1);
}

bool IsTerminal(FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

int TerminalColumns(FILE* stream) {
    winsize size{};
    if (!stream || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void SetBinaryMode(FILE*) {}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

void DebugOutput(const char*) {
    // No debugger channel on POSIX; the log file still gets the record.
}

bool LocalTime(time_t when, struct tm* out) { return localtime_r(&when, out) != nullptr; }

int CompareText(const char* a, const char* b) {
    return strcmp(a, b);  // strcmp compares as unsigned bytes
}

}  // namespace zkplat
