// mount: the client's view as a read-only FUSE file system (Linux). Directories come from
// ZkFListDir; a name is a file when ZkFOpen opens it, so every store, the sibling's
// archives included, answers as it does for the game; reads go through ZkFSeek and ZKFRead.
//
// Threads: requests are served by one thread, which measured faster here than FUSE's
// multi-threaded loop (a round trip through the kernel costs more than most requests' own
// work); a file longer than one package block is read ahead by a thread of its own
// (MountFile.h). The library's file calls are on different handles, and each open file
// guards its handle, since a handle is used by one thread at a time. The view (base
// directories, archives, paks) is set up before the file system serves and shut down after
// it stops, while no other thread is in.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "ClientView.h"
#include "Command.h"
#include "MountFile.h"
#include "Results.h"
#include "ViewListing.h"
#include "ZkPackage.h"
#include "common/paths.h"

namespace {

time_t g_mountTime = 0;

// "/data/ui/a.txt" as the view names it; false when the library cannot take the name.
bool ViewNameOf(const char* path, std::string& name) {
    while (*path == '/') ++path;
    name = path;
    return name.size() < kMaxPath;
}

void StatDirectory(struct stat* st) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    st->st_atime = st->st_mtime = st->st_ctime = g_mountTime;
}

void StatFile(struct stat* st, unsigned long length) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(length);
    st->st_blocks = static_cast<blkcnt_t>((length + 511) / 512);
    st->st_atime = st->st_mtime = st->st_ctime = g_mountTime;
}

int Getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi && fi->fh) {  // an open file keeps the length it was opened with
        StatFile(st, reinterpret_cast<MountFile*>(fi->fh)->Length());
        return 0;
    }
    std::string name;
    if (!ViewNameOf(path, name)) return -ENAMETOOLONG;
    if (name.empty()) {
        StatDirectory(st);
        return 0;
    }
    // A file is what ZkFOpen opens, from whichever store (the sibling's too).
    void* handle = nullptr;
    if (ZkFOpen(name.c_str(), handle) == ZKPRESULT_OK) {
        StatFile(st, ZkFGetLen(handle));
        ZkFClose(handle);
        return 0;
    }
    // A directory, or a listed file that does not open (its reads fail with EIO), is an
    // entry of its parent's listing, under the name listed.
    size_t slash = name.rfind('/');
    std::string parent = slash == std::string::npos ? "" : name.substr(0, slash);
    std::string child = slash == std::string::npos ? name : name.substr(slash + 1);
    std::vector<ViewEntry> entries;
    if (ListView(parent, entries) != ZKPRESULT_OK) return -ENOENT;
    for (const ViewEntry& entry : entries) {
        if (entry.name != child) continue;  // directories go by their listed names
        if (entry.isDirectory)
            StatDirectory(st);
        else
            StatFile(st, entry.length);
        return 0;
    }
    return -ENOENT;
}

int Readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    std::string name;
    if (!ViewNameOf(path, name)) return -ENAMETOOLONG;
    std::vector<ViewEntry> entries;
    ZKPRESULT result = ListView(name, entries);
    if (result != ZKPRESULT_OK) return result == ZKPRESULT_NOTFOUND ? -ENOENT : -EIO;
    struct stat st;
    StatDirectory(&st);
    fill(buffer, ".", &st, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", &st, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const ViewEntry& entry : entries) {
        if (entry.isDirectory)
            StatDirectory(&st);
        else
            StatFile(&st, entry.length);
        if (fill(buffer, entry.name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & (O_TRUNC | O_CREAT | O_APPEND))) return -EROFS;
    std::string name;
    if (!ViewNameOf(path, name)) return -ENAMETOOLONG;
    void* handle = nullptr;
    ZKPRESULT result = ZkFOpen(name.c_str(), handle);
    if (result != ZKPRESULT_OK) return result == ZKPRESULT_NOTFOUND ? -ENOENT : -EIO;
    try {
        fi->fh = reinterpret_cast<uint64_t>(new MountFile(handle));
    } catch (const std::exception&) {  // no memory, or no thread to read with
        ZkFClose(handle);
        return -ENOMEM;
    }
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    if (offset < 0) return -EINVAL;
    long got = reinterpret_cast<MountFile*>(fi->fh)->Read(buffer, size, static_cast<unsigned long>(offset));
    return got < 0 ? -EIO : static_cast<int>(got);
}

int Release(const char*, fuse_file_info* fi) {
    delete reinterpret_cast<MountFile*>(fi->fh);
    return 0;
}

int Statfs(const char*, struct statvfs* st) {
    memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_namemax = kMaxPath - 1;
    return 0;
}

void* Init(fuse_conn_info* connection, fuse_config* config) {
    // The page cache of a file lives from its open to its close: no attribute query on
    // every read to keep it current.
    connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    // Nothing is kept in the kernel's caches: a loose file that appears or vanishes under a
    // base directory is seen at the next lookup.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

// Every change of the view is refused.
int ReadOnly() { return -EROFS; }

fuse_operations Operations() {
    fuse_operations ops;
    memset(&ops, 0, sizeof ops);
    ops.init = Init;
    ops.getattr = Getattr;
    ops.readdir = Readdir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = Statfs;
    ops.mknod = [](const char*, mode_t, dev_t) { return ReadOnly(); };
    ops.mkdir = [](const char*, mode_t) { return ReadOnly(); };
    ops.unlink = [](const char*) { return ReadOnly(); };
    ops.rmdir = [](const char*) { return ReadOnly(); };
    ops.symlink = [](const char*, const char*) { return ReadOnly(); };
    ops.rename = [](const char*, const char*, unsigned int) { return ReadOnly(); };
    ops.link = [](const char*, const char*) { return ReadOnly(); };
    ops.chmod = [](const char*, mode_t, fuse_file_info*) { return ReadOnly(); };
    ops.chown = [](const char*, uid_t, gid_t, fuse_file_info*) { return ReadOnly(); };
    ops.truncate = [](const char*, off_t, fuse_file_info*) { return ReadOnly(); };
    ops.write = [](const char*, const char*, size_t, off_t, fuse_file_info*) { return ReadOnly(); };
    ops.setxattr = [](const char*, const char*, const char*, size_t, int) { return ReadOnly(); };
    ops.removexattr = [](const char*, const char*) { return ReadOnly(); };
    ops.create = [](const char*, mode_t, fuse_file_info*) { return ReadOnly(); };
    ops.utimens = [](const char*, const struct timespec*, fuse_file_info*) { return ReadOnly(); };
    ops.fallocate = [](const char*, int, off_t, off_t, fuse_file_info*) { return ReadOnly(); };
    return ops;
}

// Serves the mounted file system until it is unmounted or a signal ends it; false (printed)
// when it cannot be mounted.
bool Serve(const std::string& mountpoint, bool foreground) {
    static const fuse_operations ops = Operations();
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "zkpack");
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "ro,fsname=zkpack,subtype=zkpack");
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    fuse_opt_free_args(&args);
    if (!fs) {
        Fail(mountpoint, "cannot set up the FUSE file system", ZKPRESULT_OPENFAILED);
        return false;
    }
    bool served = false;
    if (fuse_mount(fs, mountpoint.c_str()) != 0) {
        Fail(mountpoint, "cannot mount (is /dev/fuse there, and fusermount3?)", ZKPRESULT_OPENFAILED);
    } else {
        fuse_session* session = fuse_get_session(fs);
        // SIGINT and SIGTERM end the loop (and SIGHUP, unless ignored), also for a mount
        // started in the background of a shell script, which would ignore SIGINT.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        fuse_set_signal_handlers(session);
        // In the background the relative base directories and the library's debug log
        // ("./debug") stay where they were: the daemon returns to this directory.
        char cwd[PATH_MAX];
        bool detached = foreground;
        if (!foreground && getcwd(cwd, sizeof cwd) && fuse_daemonize(0) == 0 && chdir(cwd) == 0)
            detached = true;
        // The loop gives 0 after an unmount, the signal's number after a signal, and a
        // negative error number when serving failed.
        if (detached) served = fuse_loop(fs) >= 0;
        else Fail(mountpoint, "cannot go into the background", ZKPRESULT_OPENFAILED);
        fuse_remove_signal_handlers(session);
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    return served;
}

int RunMount(const Options& options) {
    char real[PATH_MAX];
    const std::string& mountpoint = options.Args()[0];
    if (!realpath(mountpoint.c_str(), real))
        return Fail(mountpoint, std::string("no such directory: ") + strerror(errno), ZKPRESULT_NOTFOUND);
    static ClientView view;  // the library keeps the directory texts by pointer
    int status = OpenClientView(options, view);
    g_mountTime = time(nullptr);
    if (status == kExitOk && !Serve(real, options.Has("-f") || options.Has("--foreground")))
        status = kExitFailure;
    CloseClientView(view);
    return status;
}

}  // namespace

const std::vector<Command>& MountCommands() {
    static const std::vector<Command> commands = {
        {"mount",
         "[-f] [--dir1 D1] [--dir2 D2] [--open PKG]... [--game G] MOUNTPOINT",
         "the client's view as a read-only file system (FUSE)",
         "Sets the view up and mounts it at MOUNTPOINT until `fusermount3 -u MOUNTPOINT`,\n"
         "SIGINT or SIGTERM; in the background unless -f (--foreground) is given. Directories\n"
         "are listed as `ls --view` lists them; any name the file API opens is a file (the\n"
         "files of sibling archives too, though they are not listed); reads go through the\n"
         "file API, and a file the library cannot read fails with EIO. Every change is\n"
         "refused with EROFS. Nothing is cached: loose files that appear or vanish under the\n"
         "base directories are seen at the next lookup. Exit status 1 when the view cannot be\n"
         "set up or the file system cannot be mounted.\n" ZKPACK_CLIENT_VIEW_HELP,
         {{"-f", false}, {"--foreground", false}, {"--dir1", true}, {"--dir2", true}, {"--open", true},
          {"--game", true}},
         1,
         1,
         RunMount},
    };
    return commands;
}
