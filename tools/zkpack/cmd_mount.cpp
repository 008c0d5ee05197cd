// mount: the client's view as a read-only FUSE file system (Linux). Directories come from
// ZkFListDir; what a name is comes from the store ZkFOpen would use, without opening packed
// files (MountLookup.h); a file is opened with ZkFOpen and read with ZkFSeek and ZKFRead.
//
// The kernel keeps what the mount answered for a directory or a file of a package or pak
// for a second (entries and attributes); a loose file is asked again at every lookup, so one
// that appears, vanishes or changes is seen at once. The nodes handed to the kernel are
// kept in MountNodes.h.
//
// Threads: requests are served by FUSE's multi-threaded loop; the library is thread-safe
// for reads, and each open file serves one request at a time, so that its handle is used by
// one thread at a time. A file longer than one package block is read ahead by a thread of
// its own (MountFile.h). The view (base directories, archives, paks) is set up before the
// file system serves and shut down after it stops, while no other thread is in.
#define FUSE_USE_VERSION 31
#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ClientView.h"
#include "Command.h"
#include "MountFile.h"
#include "MountLookup.h"
#include "MountNodes.h"
#include "Results.h"
#include "ViewListing.h"
#include "ZkPackage.h"
#include "common/paths.h"

namespace {

// How long the kernel may keep an answer that only a loose file can change (seconds).
const double kKeptSeconds = 1.0;
// An entry handed to the kernel less than this long ago is not handed again by a read of
// its directory: the kernel still holds it (and would only count one more lookup).
const double kStillHeldSeconds = 0.8 * kKeptSeconds;

time_t g_mountTime = 0;

struct Mount {
    Mount(const ClientView& view) : lookup(view.dir1, view.dir2) {}
    MountLookup lookup;
    MountNodes nodes;
};

Mount& MountOf(fuse_req_t request) { return *static_cast<Mount*>(fuse_req_userdata(request)); }

// A directory opened for listing: its name and entries, read at opendir. The kernel reads
// it by position, one read of an open directory at a time: 0 is ".", 1 "..", then the
// entries in order.
struct DirectoryListing {
    std::string name;
    std::shared_ptr<const std::vector<ViewEntry>> entries;
    // Of a read from position 0 on (readdirplus): when the entries handed so far were
    // handed, the oldest; unset before such a read.
    std::chrono::steady_clock::time_point heldSince;
    bool fromStart = false;
};

void StatOf(const std::string& name, const MountAnswer& answer, struct stat* st) {
    memset(st, 0, sizeof *st);
    st->st_ino = MountNodes::InodeNumber(name);
    if (answer.isDirectory) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
    } else {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = static_cast<off_t>(answer.length);
        st->st_blocks = static_cast<blkcnt_t>((answer.length + 511) / 512);
    }
    st->st_atime = st->st_mtime = st->st_ctime = g_mountTime;
}

double KeptFor(const MountAnswer& answer) { return answer.loose ? 0.0 : kKeptSeconds; }

// The view name of entry name in the directory of node parent; false (answered) when
// there is none.
bool ChildName(fuse_req_t request, fuse_ino_t parent, const char* name, std::string& full) {
    std::string directory;
    if (!MountOf(request).nodes.NameOf(parent, directory)) {
        fuse_reply_err(request, ESTALE);
        return false;
    }
    full = JoinViewName(directory, name);
    if (full.size() >= kMaxPath) {
        fuse_reply_err(request, ENAMETOOLONG);
        return false;
    }
    return true;
}

bool NodeName(fuse_req_t request, fuse_ino_t node, std::string& name) {
    if (MountOf(request).nodes.NameOf(node, name)) return true;
    fuse_reply_err(request, ESTALE);
    return false;
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    std::string full;
    if (!ChildName(request, parent, name, full)) return;
    Mount& mount = MountOf(request);
    MountAnswer answer;
    if (!mount.lookup.Answer(full, answer)) {
        fuse_reply_err(request, ENOENT);  // not kept: a loose file may appear there
        return;
    }
    fuse_entry_param entry;
    memset(&entry, 0, sizeof entry);
    StatOf(full, answer, &entry.attr);
    entry.ino = mount.nodes.Remember(full, answer.isDirectory);
    entry.attr_timeout = entry.entry_timeout = KeptFor(answer);
    if (fuse_reply_entry(request, &entry) != 0) mount.nodes.Forget(entry.ino, 1);
}

void Forget(fuse_req_t request, fuse_ino_t node, uint64_t lookups) {
    MountOf(request).nodes.Forget(node, lookups);
    fuse_reply_none(request);
}

void ForgetMulti(fuse_req_t request, size_t count, fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; ++i) MountOf(request).nodes.Forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(request);
}

void Getattr(fuse_req_t request, fuse_ino_t node, fuse_file_info* fi) {
    std::string name;
    if (!NodeName(request, node, name)) return;
    MountAnswer answer;
    if (fi && fi->fh) {  // an open file keeps the length it was opened with
        answer.length = reinterpret_cast<MountFile*>(fi->fh)->Length();
        answer.loose = true;
    } else if (!MountOf(request).lookup.Answer(name, answer)) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    struct stat st;
    StatOf(name, answer, &st);
    fuse_reply_attr(request, &st, KeptFor(answer));
}

void Opendir(fuse_req_t request, fuse_ino_t node, fuse_file_info* fi) {
    DirectoryListing* listing = nullptr;
    try {
        listing = new DirectoryListing;
    } catch (const std::exception&) {
        fuse_reply_err(request, ENOMEM);
        return;
    }
    if (!NodeName(request, node, listing->name)) {
        delete listing;
        return;
    }
    bool lasting = false;
    ZKPRESULT result = MountOf(request).lookup.List(listing->name, listing->entries, lasting);
    if (result != ZKPRESULT_OK) {
        delete listing;
        fuse_reply_err(request, result == ZKPRESULT_NOTFOUND ? ENOENT : EIO);
        return;
    }
    // A listing no base directory holds cannot change while mounted: the kernel may keep
    // the names it was given (its directory cache). It answers a later read from them
    // without asking, but they carry no attributes, so it keeps them only while it still
    // holds every entry's attributes too (the whole listing was handed less than 0.8 s
    // ago); otherwise it reads the listing again with them.
    if (lasting) {
        fi->cache_readdir = 1;
        fi->keep_cache = MountOf(request).nodes.ListingHandedWithin(node, kStillHeldSeconds);
    }
    fi->fh = reinterpret_cast<uint64_t>(listing);
    if (fuse_reply_open(request, fi) != 0) delete listing;
}

// Answers a read of a directory from position offset, with each entry's attributes where
// plus is set (readdirplus: each entry handed with its node then counts as a lookup).
void ReadDirectory(fuse_req_t request, fuse_ino_t node, size_t size, off_t offset, fuse_file_info* fi, bool plus) {
    DirectoryListing& listing = *reinterpret_cast<DirectoryListing*>(fi->fh);
    Mount& mount = MountOf(request);
    const auto now = std::chrono::steady_clock::now();
    const auto stillHeld = std::chrono::duration<double>(kStillHeldSeconds);
    if (offset == 0) {
        listing.fromStart = plus;
        listing.heldSince = now;
    }
    std::vector<char> bytes;
    std::vector<uint64_t> counted;  // the nodes remembered for this answer
    try {
        bytes.resize(size);
    } catch (const std::exception&) {
        fuse_reply_err(request, ENOMEM);
        return;
    }
    size_t used = 0, count = listing.entries->size() + 2, i = offset < 0 ? count : static_cast<size_t>(offset);
    for (; i < count; ++i) {
        std::string full;
        const char* name;
        MountAnswer answer;
        if (i < 2) {
            size_t slash = listing.name.rfind('/');
            name = i == 0 ? "." : "..";
            full = i == 0 ? listing.name : slash == std::string::npos ? "" : listing.name.substr(0, slash);
            answer.isDirectory = true;
        } else {
            const ViewEntry& entry = (*listing.entries)[i - 2];
            name = entry.name.c_str();
            full = JoinViewName(listing.name, entry.name);
            answer.isDirectory = entry.isDirectory;
            answer.length = entry.isDirectory ? 0 : entry.length;
            answer.loose = entry.store == ZKSTORE_LOOSE;
        }
        size_t left = size - used;
        off_t next = static_cast<off_t>(i + 1);
        if (plus) {
            fuse_entry_param entry;
            memset(&entry, 0, sizeof entry);
            StatOf(full, answer, &entry.attr);
            size_t need = fuse_add_direntry_plus(request, nullptr, 0, name, &entry, next);
            if (need > left) break;
            // "." and "..", and entries the kernel still holds, carry no node (no lookup).
            std::chrono::steady_clock::time_point handed;
            if (i >= 2 && (answer.loose || !mount.nodes.HandedAt(full, answer.isDirectory, handed) ||
                           now - handed >= stillHeld)) {
                entry.ino = mount.nodes.Remember(full, answer.isDirectory);
                entry.attr_timeout = entry.entry_timeout = KeptFor(answer);
                counted.push_back(entry.ino);
                handed = now;
            }
            if (i >= 2) listing.heldSince = std::min(listing.heldSince, handed);
            used += fuse_add_direntry_plus(request, bytes.data() + used, left, name, &entry, next);
        } else {
            struct stat st;
            StatOf(full, answer, &st);
            size_t need = fuse_add_direntry(request, nullptr, 0, name, nullptr, next);
            if (need > left) break;
            used += fuse_add_direntry(request, bytes.data() + used, left, name, &st, next);
        }
    }
    if (fuse_reply_buf(request, bytes.data(), used) != 0) {
        for (uint64_t handed : counted) mount.nodes.Forget(handed, 1);  // the kernel did not get them
        listing.fromStart = false;
    } else if (listing.fromStart && i >= count) {
        mount.nodes.ListingHanded(node, listing.heldSince);  // the kernel has the whole listing
    }
}

void Readdir(fuse_req_t request, fuse_ino_t node, size_t size, off_t offset, fuse_file_info* fi) {
    ReadDirectory(request, node, size, offset, fi, false);
}

void Readdirplus(fuse_req_t request, fuse_ino_t node, size_t size, off_t offset, fuse_file_info* fi) {
    ReadDirectory(request, node, size, offset, fi, true);
}

void Releasedir(fuse_req_t request, fuse_ino_t, fuse_file_info* fi) {
    delete reinterpret_cast<DirectoryListing*>(fi->fh);
    fuse_reply_err(request, 0);
}

void Open(fuse_req_t request, fuse_ino_t node, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & (O_TRUNC | O_CREAT | O_APPEND))) {
        fuse_reply_err(request, EROFS);
        return;
    }
    std::string name;
    if (!NodeName(request, node, name)) return;
    void* handle = nullptr;
    ZKPRESULT result = ZkFOpen(name.c_str(), handle);
    if (result != ZKPRESULT_OK) {
        fuse_reply_err(request, result == ZKPRESULT_NOTFOUND ? ENOENT : EIO);
        return;
    }
    MountFile* file = nullptr;
    try {
        file = new MountFile(handle);
    } catch (const std::exception&) {  // no memory, or no thread to read with
        ZkFClose(handle);
        fuse_reply_err(request, ENOMEM);
        return;
    }
    fi->fh = reinterpret_cast<uint64_t>(file);
    if (fuse_reply_open(request, fi) != 0) delete file;
}

void Read(fuse_req_t request, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    if (offset < 0) {
        fuse_reply_err(request, EINVAL);
        return;
    }
    std::vector<char> buffer;
    try {
        buffer.resize(size);
    } catch (const std::exception&) {
        fuse_reply_err(request, ENOMEM);
        return;
    }
    long got = reinterpret_cast<MountFile*>(fi->fh)->Read(buffer.data(), size, static_cast<unsigned long>(offset));
    if (got < 0)
        fuse_reply_err(request, EIO);
    else
        fuse_reply_buf(request, buffer.data(), static_cast<size_t>(got));
}

void Release(fuse_req_t request, fuse_ino_t, fuse_file_info* fi) {
    delete reinterpret_cast<MountFile*>(fi->fh);
    fuse_reply_err(request, 0);
}

void Statfs(fuse_req_t request, fuse_ino_t) {
    struct statvfs st;
    memset(&st, 0, sizeof st);
    st.f_bsize = st.f_frsize = 4096;
    st.f_namemax = kMaxPath - 1;
    fuse_reply_statfs(request, &st);
}

void Init(void*, fuse_conn_info* connection) {
    // The page cache of a file lives from its open to its close: no attribute query on
    // every read to keep it current.
    connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
    // Every read of a directory brings its entries' attributes, so that a walk that asks the
    // size of each file needs no lookup of its own for them.
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
}

// Every change of the view is refused.
void ReadOnly(fuse_req_t request) { fuse_reply_err(request, EROFS); }

fuse_lowlevel_ops Operations() {
    fuse_lowlevel_ops ops;
    memset(&ops, 0, sizeof ops);
    ops.init = Init;
    ops.lookup = Lookup;
    ops.forget = Forget;
    ops.forget_multi = ForgetMulti;
    ops.getattr = Getattr;
    ops.opendir = Opendir;
    ops.readdir = Readdir;
    ops.readdirplus = Readdirplus;
    ops.releasedir = Releasedir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = Statfs;
    ops.setattr = [](fuse_req_t r, fuse_ino_t, struct stat*, int, fuse_file_info*) { ReadOnly(r); };
    ops.mknod = [](fuse_req_t r, fuse_ino_t, const char*, mode_t, dev_t) { ReadOnly(r); };
    ops.mkdir = [](fuse_req_t r, fuse_ino_t, const char*, mode_t) { ReadOnly(r); };
    ops.unlink = [](fuse_req_t r, fuse_ino_t, const char*) { ReadOnly(r); };
    ops.rmdir = [](fuse_req_t r, fuse_ino_t, const char*) { ReadOnly(r); };
    ops.symlink = [](fuse_req_t r, const char*, fuse_ino_t, const char*) { ReadOnly(r); };
    ops.rename = [](fuse_req_t r, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned int) { ReadOnly(r); };
    ops.link = [](fuse_req_t r, fuse_ino_t, fuse_ino_t, const char*) { ReadOnly(r); };
    ops.write = [](fuse_req_t r, fuse_ino_t, const char*, size_t, off_t, fuse_file_info*) { ReadOnly(r); };
    ops.setxattr = [](fuse_req_t r, fuse_ino_t, const char*, const char*, size_t, int) { ReadOnly(r); };
    ops.removexattr = [](fuse_req_t r, fuse_ino_t, const char*) { ReadOnly(r); };
    ops.create = [](fuse_req_t r, fuse_ino_t, const char*, mode_t, fuse_file_info*) { ReadOnly(r); };
    ops.fallocate = [](fuse_req_t r, fuse_ino_t, int, off_t, off_t, fuse_file_info*) { ReadOnly(r); };
    return ops;
}

// Serves the mounted file system until it is unmounted or a signal ends it; false (printed)
// when it cannot be mounted.
bool Serve(const std::string& mountpoint, bool foreground, Mount& mount) {
    static const fuse_lowlevel_ops ops = Operations();
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "zkpack");
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, "ro,fsname=zkpack,subtype=zkpack");
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &mount);
    fuse_opt_free_args(&args);
    if (!session) {
        Fail(mountpoint, "cannot set up the FUSE file system", ZKPRESULT_OPENFAILED);
        return false;
    }
    bool served = false;
    if (fuse_session_mount(session, mountpoint.c_str()) != 0) {
        Fail(mountpoint, "cannot mount (is /dev/fuse there, and fusermount3?)", ZKPRESULT_OPENFAILED);
    } else {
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
        if (detached) served = fuse_session_loop_mt(session, 0) >= 0;
        else Fail(mountpoint, "cannot go into the background", ZKPRESULT_OPENFAILED);
        fuse_remove_signal_handlers(session);
        fuse_session_unmount(session);
    }
    fuse_session_destroy(session);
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
    // The list is created before the mount, so that a list that cannot be made stops it.
    const std::string list = options.Value("--record");
    if (status == kExitOk && !list.empty() && ZkFRecordReads(list.c_str()) != ZKPRESULT_OK)
        status = Fail(list, "cannot create the list of reads", ZKPRESULT_OPENFAILED);
    if (status == kExitOk) {
        Mount mount(view);
        if (!Serve(real, options.Has("-f") || options.Has("--foreground"), mount)) status = kExitFailure;
    }
    if (!list.empty()) {
        ZKPRESULT completed = ZkFRecordReads(nullptr);
        if (completed != ZKPRESULT_OK && status == kExitOk)
            status = Fail(list, "the list of reads is not complete on the disk", completed);
    }
    CloseClientView(view);
    return status;
}

}  // namespace

const std::vector<Command>& MountCommands() {
    static const std::vector<Command> commands = {
        {"mount",
         "[-f] [--record LIST] [--dir1 D1] [--dir2 D2] [--open PKG]... [--game G] MOUNTPOINT",
         "the client's view as a read-only file system (FUSE)",
         "Sets the view up and mounts it at MOUNTPOINT until `fusermount3 -u MOUNTPOINT`,\n"
         "SIGINT or SIGTERM; in the background unless -f (--foreground) is given. Directories\n"
         "are listed as `ls --view` lists them; any name the file API opens is a file (the\n"
         "files of sibling archives too, though they are not listed); sizes come from the\n"
         "store that would open the file, without opening packed files; reads go through the\n"
         "file API, and a file the library cannot read fails with EIO. Every change is\n"
         "refused with EROFS. Loose files are not cached: one that appears, vanishes or\n"
         "changes under the base directories is seen at the next lookup. The kernel keeps\n"
         "directories and the files of packages and paks for a second, so a loose file that\n"
         "comes to shadow a file already looked up is seen within a second; it lists a\n"
         "directory that only packages and paks hold again from what it kept while it still\n"
         "holds the entries. Requests are served on several threads. With --record LIST the\n"
         "names of the files opened through the mount are written to LIST (created or\n"
         "truncated) once each, normalised, in the order of their first open, one a line, as\n"
         "ZkFRecordReads writes them (a file of a sibling archive, or a name asked in another\n"
         "case than it is listed in, is opened already when it is looked up, and counts from\n"
         "then); LIST is complete on the disk when the mount ends, and is the LIST that\n"
         "`create --order` takes. Exit status 1 when the view cannot be set up, LIST cannot\n"
         "be created or completed, or the file system cannot be mounted.\n" ZKPACK_CLIENT_VIEW_HELP,
         {{"-f", false}, {"--foreground", false}, {"--record", true}, {"--dir1", true}, {"--dir2", true}, {"--open", true},
          {"--game", true}},
         1,
         1,
         RunMount},
    };
    return commands;
}
