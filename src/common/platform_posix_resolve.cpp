// The case-insensitive resolver of the POSIX platform layer, and its listing cache.
//
// Without a cache every miss would read directories, so listings are kept, but only while
// nothing can have changed them unseen:
// - a cached directory carries an inotify watch, added before the directory is read, and
//   every resolution first collects the queued events (one epoll_wait when none are
//   queued): a change that completed before a lookup began is always applied before it
//   answers. Events update the listing in place (the last event of a name decides whether
//   it is there), so a busy directory is not read again;
// - a directory is cached only when its parent is (the root excepted): a rename or removal
//   of any directory on its path is an event in a watched parent, and drops what lay
//   beneath;
// - the walk follows symlinks itself, and keeps a link's target only while its directory
//   is cached (a link changes only by being replaced, which is an event there);
// - a change of the mount table (reported by polling /proc/self/mountinfo) or an
//   overflowed event queue drops everything;
// - only file systems whose every change passes through this kernel are cached; on others
//   (network, FUSE) and when inotify or its watches run out, a directory is read afresh at
//   each lookup, which is slower but never stale.
// Resolutions of whole directories ("aliases") are remembered until the next event.
//
// Lookups in directories the cache knows take no lock while nothing changed: each thread
// also remembers, for the directories it asked about, where each resolved (or that none
// answers in any case) and an unchanging copy of its names, valid while the cache's
// generation is the one it was made at. Every change of the cache starts a new generation
// (events start it before they are read, so that a lookup never sees an empty queue and the
// old generation while events are being applied). Before answering from that memory a
// lookup asks an epoll of its own thread, which holds the inotify descriptor and a mount
// table descriptor of the thread's (polling reports a mount table change once per
// descriptor, so a shared one would hide it from the other threads), and finds both quiet:
// events are drained, under the lock, only when there are some.
#include "common/platform_posix_resolve.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/ThreadLocal.h"
#include "common/paths.h"
#include "common/platform_faults.h"
#include "common/platform_mutex.h"

namespace zkplat {

namespace {

// Limits of the cache; past them it is emptied and filled again.
constexpr size_t kMaxDirectories = 8192;
constexpr size_t kMaxEntries = 1u << 20;
constexpr size_t kMaxAliases = 16384;
constexpr int kMaxLinks = 40;  // symlinks followed in one path, as the kernel allows
constexpr size_t kMaxRemembered = 1024;  // directories one thread remembers

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose changes all pass through this kernel's inotify (f_type of statfs).
bool LocalFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
        case 0xCA451A4E:  // bcachefs
        case 0x3153464A:  // jfs
        case 0x52654973:  // reiserfs
        case 0x794C7630:  // overlayfs
            return true;
    }
    return false;
}

std::string Folded(const std::string& name) {
    std::string f = name;
    for (char& c : f) c = FoldNameByte(c);
    return f;
}

const std::string& FoldInto(std::string* buffer, const std::string& name) {
    buffer->assign(name);
    for (char& c : *buffer) c = FoldNameByte(c);
    return *buffer;
}

std::string Join(const std::string& directory, const std::string& name) { return directory + "/" + name; }

// The root is kept as "" so that joining never doubles a separator.
const char* DirectoryArg(const std::string& directory) { return directory.empty() ? "/" : directory.c_str(); }

unsigned char TypeOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_REG;
}

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // DT_* of the entry itself; DT_UNKNOWN until known
    bool targetRead = false;          // target holds a symlink's text
    std::string target;
};

// Whether an entry of directory can be a directory on the way (a symlink may lead to one).
bool MayBeDirectory(const std::string& directory, Entry& e) {
    if (e.type == DT_UNKNOWN) {
        struct stat st;
        if (lstat(Join(directory, e.name).c_str(), &st) != 0) return false;
        e.type = TypeOfMode(st.st_mode);
    }
    return e.type == DT_DIR || e.type == DT_LNK;
}

// The chosen one of a directory's entries equal under folding (only those that can be
// directories when one is needed): the exact spelling, else the byte-wise smallest (a
// group is kept sorted).
Entry* Choose(const std::string& directory, std::vector<Entry>& group, const std::string& asked,
              bool directoryWanted) {
    Entry* smallest = nullptr;
    for (Entry& e : group) {
        if (directoryWanted && !MayBeDirectory(directory, e)) continue;
        if (e.name == asked) return &e;
        if (!smallest) smallest = &e;
    }
    return smallest;
}

// A directory's entries under their folded names.
using Groups = std::unordered_map<std::string, std::vector<Entry>>;

void AddEntry(Groups& groups, const std::string& name, unsigned char type) {
    std::vector<Entry>& group = groups[Folded(name)];
    auto at = std::lower_bound(group.begin(), group.end(), name,
                               [](const Entry& e, const std::string& n) { return e.name < n; });
    if (at != group.end() && at->name == name) {
        *at = Entry{name, type, false, {}};  // replaced (a rename over it)
        return;
    }
    group.insert(at, Entry{name, type, false, {}});
}

bool RemoveEntry(Groups& groups, const std::string& name) {
    auto g = groups.find(Folded(name));
    if (g == groups.end()) return false;
    auto& group = g->second;
    auto at = std::find_if(group.begin(), group.end(), [&](const Entry& e) { return e.name == name; });
    if (at == group.end()) return false;
    group.erase(at);
    if (group.empty()) groups.erase(g);
    return true;
}

bool Skipped(const char* name) { return !strcmp(name, ".") || !strcmp(name, ".."); }

// Every entry of an open directory (but "." and ".."); false on a read error.
bool ReadListing(DIR* dir, Groups* groups, size_t* count) {
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (!e) return errno == 0;
        if (Skipped(e->d_name)) continue;
        AddEntry(*groups, e->d_name, e->d_type);
        ++*count;
    }
}

// A directory's names under their folded names, each group sorted; made from a cached
// listing and never changed afterwards, so that threads read it without the lock.
using Names = std::unordered_map<std::string, std::vector<std::string>>;

// One directory known to the cache. watch < 0 marks a directory that cannot be cached
// (listed afresh at each use; nothing beneath it is cached either).
struct Directory {
    int watch = -1;
    Groups groups;
    size_t count = 0;
    std::shared_ptr<const Names> names;  // made on demand from groups; dropped when they change
};

// The name of a directory that a lookup of asked (not wanting a directory) chooses, as
// Choose does: the exact spelling, else the byte-wise smallest; null when none matches.
const std::string* ChosenName(const Names& names, const std::string& asked, std::string* folded) {
    auto group = names.find(FoldInto(folded, asked));
    if (group == names.end()) return nullptr;
    for (const std::string& name : group->second)
        if (name == asked) return &name;
    return &group->second.front();
}

// Where an asked directory resolved: its path and listing (in the cache), and whether it
// does not exist as spelled.
struct Alias {
    std::string path;
    Directory* listing;
    bool respelled;
};

// What a thread remembers of one asked directory (an absolute path without a trailing
// separator): that no directory answers it in any case, or where it resolved and its names.
struct Remembered {
    bool missing = false;
    bool respelled = false;  // it does not exist as spelled
    std::string path;
    std::shared_ptr<const Names> names;
};

// One thread's memory and the texts of its lookup under way (kept so that a lookup
// allocates nothing).
struct Memory {
    uint64_t generation = 0;  // the cache's generation the directories were remembered at
    unsigned forks = 0;       // the resolver's count of forks when quiet was made
    int mounts = -1;          // this thread's descriptor of the mount table
    int quiet = -1;           // an epoll of this thread's: the inotify descriptor and mounts
    std::unordered_map<std::string, Remembered> directories;
    std::string absolute, parent, last, folded;
    ~Memory() { Close(); }
    void Close() {
        for (int* fd : {&quiet, &mounts})
            if (*fd >= 0) close(*fd), *fd = -1;
    }
};

thread_local Memory* t_memory ZK_THREAD_LOCAL_FAST = nullptr;

// This thread's memory, made on first use and freed when the thread ends (by a key's
// destructor, not a thread_local object's: the process's last calls, from static
// destructors, may come after the main thread's thread_local objects are gone). Null when
// no memory can be had: such a thread always resolves under the lock.
Memory* Mine() {
    if (Memory* memory = t_memory) return memory;
    static pthread_key_t key;
    static bool keyMade = pthread_key_create(&key, [](void* memory) {
                              t_memory = nullptr;
                              delete static_cast<Memory*>(memory);
                          }) == 0;
    if (!keyMade) return nullptr;
    Memory* memory = new (std::nothrow) Memory;
    if (memory && pthread_setspecific(key, memory) != 0) {
        delete memory;
        return nullptr;
    }
    return t_memory = memory;
}

class Resolver {
public:
    // Answer from the thread's memory when it holds and nothing changed, else under m_lock.
    bool Resolve(const std::string& path, Want want, std::string* out) ZK_EXCLUDES(m_lock);
    Known Lookup(const std::string& path, std::string* out) ZK_EXCLUDES(m_lock);
    void AfterForkInChild() ZK_REQUIRES(m_lock);
    // Held across a fork, so that the child's copy of the cache is whole.
    void EnterForFork() ZK_ACQUIRE(m_lock) { m_lock.Enter(); }
    void LeaveAfterFork() ZK_RELEASE(m_lock) { m_lock.Leave(); }

private:
    void Start() ZK_REQUIRES(m_lock);
    void Collect() ZK_REQUIRES(m_lock);
    void ApplyEvents() ZK_REQUIRES(m_lock);
    void DropTree(const std::string& path, int deadWatch) ZK_REQUIRES(m_lock);
    void DropAll() ZK_REQUIRES(m_lock);
    void Disable() ZK_REQUIRES(m_lock);
    Directory* Listing(const std::string& directory) ZK_REQUIRES(m_lock);
    Entry* Find(const std::string& directory, const std::string& name, bool directoryWanted, Entry* scratch,
                bool* cached) ZK_REQUIRES(m_lock);
    bool Walk(const std::string& absolute, std::string* directory, bool* cached, bool* respelled, bool* absent)
        ZK_REQUIRES(m_lock);
    void ForgetAliases() ZK_REQUIRES(m_lock);
    void Changed() ZK_REQUIRES(m_lock) { m_generation.fetch_add(1, std::memory_order_seq_cst); }
    // Readies memory to remember (its mount table descriptor open before the events are
    // collected, so that it reports every change after them); false when it cannot.
    bool Prepare(Memory& memory) ZK_REQUIRES(m_lock);
    // Where memory keeps what it learns of asked (all it kept forgotten when the cache
    // changed since, or when it is full); null when it cannot remember.
    Remembered* Place(Memory& memory, const std::string& asked) ZK_REQUIRES(m_lock);
    void Remember(Memory& memory, const std::string& asked, const Alias& alias) ZK_REQUIRES(m_lock);
    void RememberMissing(Memory& memory, const std::string& asked) ZK_REQUIRES(m_lock);
    // Whether a thread's memory still holds: nothing changed the cache since it was made,
    // no event is queued and the mount table did not change. Takes no lock.
    bool Holds(const Memory& memory) const;

    // m_lock guards every field below but the atomics. It is a leaf: nothing else is
    // locked while it is held.
    LeafMutex m_lock;
    bool m_started ZK_GUARDED_BY(m_lock) = false;
    bool m_caching ZK_GUARDED_BY(m_lock) = false;  // inotify, epoll and the mount table could be set up
    int m_inotify ZK_GUARDED_BY(m_lock) = -1;
    int m_epoll ZK_GUARDED_BY(m_lock) = -1;
    int m_mounts ZK_GUARDED_BY(m_lock) = -1;
    bool m_refusedWatches ZK_GUARDED_BY(m_lock) = false;  // the test switch as last seen
    // A limit was reached: empty the cache at the next resolution.
    bool m_full ZK_GUARDED_BY(m_lock) = false;
    std::unordered_map<std::string, Directory> m_directories ZK_GUARDED_BY(m_lock);  // by resolved path, "" for the root
    std::unordered_map<int, std::string> m_byWatch ZK_GUARDED_BY(m_lock);  // watch → key in m_directories
    size_t m_entries ZK_GUARDED_BY(m_lock) = 0;
    // Asked directory (absolute) → where it resolved and its listing, while every
    // directory consulted is cached; emptied by every event and whenever a directory is
    // dropped.
    std::unordered_map<std::string, Alias> m_aliases ZK_GUARDED_BY(m_lock);
    // Read without the lock by lookups that answer from their thread's memory; written
    // under it. The generation changes with every change of the cache (Changed); the
    // inotify descriptor is m_inotify while the cache is in use, else -1; forks counts the
    // forks this process's copy of the resolver has seen.
    std::atomic<uint64_t> m_generation{1};
    std::atomic<int> m_watching{-1};
    std::atomic<bool> m_refusedSeen{false};
    std::atomic<unsigned> m_forks{0};
};

void Resolver::Start() {
    m_started = true;
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    epoll_event in{}, mounts{};
    in.events = EPOLLIN;
    in.data.fd = m_inotify;
    mounts.events = EPOLLPRI;  // a mount or unmount since the last poll
    mounts.data.fd = m_mounts;
    m_caching = m_inotify >= 0 && m_epoll >= 0 && m_mounts >= 0 &&
                epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_inotify, &in) == 0 &&
                epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_mounts, &mounts) == 0;
    if (m_caching) {
        m_watching.store(m_inotify, std::memory_order_release);
        return;
    }
    for (int* fd : {&m_inotify, &m_epoll, &m_mounts})
        if (*fd >= 0) close(*fd), *fd = -1;
}

void Resolver::ForgetAliases() {
    m_aliases.clear();
    Changed();
}

void Resolver::AfterForkInChild() {
    // The parent's descriptors are shared with it: reading its events here would hide them
    // from it. The child starts afresh with its own.
    for (int* fd : {&m_inotify, &m_epoll, &m_mounts})
        if (*fd >= 0) close(*fd), *fd = -1;
    m_started = m_caching = false;
    m_watching.store(-1, std::memory_order_relaxed);
    m_forks.fetch_add(1, std::memory_order_relaxed);  // each thread's mount table descriptor is the parent's
    m_directories.clear();
    m_byWatch.clear();
    ForgetAliases();
    m_entries = 0;
}

void Resolver::Collect() {
    bool refused = faults::WatchesRefused();
    if (refused != m_refusedWatches || m_full) {
        m_refusedWatches = refused;
        m_refusedSeen.store(refused, std::memory_order_relaxed);
        DropAll();
    }
    epoll_event ready[2];
    int n;
    do n = epoll_wait(m_epoll, ready, 2, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) return Disable();
    for (int i = 0; i < n; ++i) {
        if (ready[i].data.fd == m_mounts) {
            DropAll();
        } else {
            Changed();  // before the queue empties: a lookup that finds it empty sees the change
            ApplyEvents();
        }
    }
}

void Resolver::ApplyEvents() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t got = read(m_inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;  // the queue is empty
        if (got <= 0) return Disable();
        ForgetAliases();
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                DropAll();
                continue;
            }
            auto watched = m_byWatch.find(e->wd);
            if (watched == m_byWatch.end()) continue;  // dropped meanwhile
            std::string directory = watched->second;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                DropTree(directory, (e->mask & IN_IGNORED) ? e->wd : -1);
                continue;
            }
            if (!e->len) continue;
            std::string name = e->name;  // NUL-padded
            Directory& d = m_directories[directory];
            d.names.reset();
            if (RemoveEntry(d.groups, name)) --d.count, --m_entries;
            if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                AddEntry(d.groups, name, (e->mask & IN_ISDIR) ? DT_DIR : DT_UNKNOWN);
                ++d.count;
                ++m_entries;
            }
            // Whatever was cached under the old binding of the name is no longer there.
            DropTree(Join(directory, name), -1);
        }
    }
}

void Resolver::DropTree(const std::string& path, int deadWatch) {
    // Nothing is cached under a directory that is not cached itself.
    if (!path.empty() && !m_directories.count(path)) return;
    ForgetAliases();
    std::string below = path + "/";
    for (auto it = m_directories.begin(); it != m_directories.end();) {
        const std::string& key = it->first;
        if (!path.empty() && key != path && key.compare(0, below.size(), below) != 0) {
            ++it;
            continue;
        }
        if (it->second.watch >= 0) {
            m_byWatch.erase(it->second.watch);
            if (it->second.watch != deadWatch) inotify_rm_watch(m_inotify, it->second.watch);
        }
        m_entries -= it->second.count;
        it = m_directories.erase(it);
    }
}

// The descriptors failed: everything is read afresh from now on.
void Resolver::Disable() {
    DropAll();
    m_caching = false;
    m_watching.store(-1, std::memory_order_relaxed);
}

void Resolver::DropAll() {
    m_full = false;
    ForgetAliases();
    for (auto& d : m_directories)
        if (d.second.watch >= 0) inotify_rm_watch(m_inotify, d.second.watch);
    m_directories.clear();
    m_byWatch.clear();
    m_entries = 0;
}

// The cached listing of a directory (read now when it is new); null when it cannot be
// cached, then the caller reads the disk itself.
Directory* Resolver::Listing(const std::string& directory) {
    auto known = m_directories.find(directory);
    if (known != m_directories.end()) return known->second.watch >= 0 ? &known->second : nullptr;
    if (!directory.empty()) {
        auto parent = m_directories.find(directory.substr(0, directory.rfind('/')));
        if (parent == m_directories.end() || parent->second.watch < 0) return nullptr;
    }
    if (m_directories.size() >= kMaxDirectories || m_entries >= kMaxEntries) {
        m_full = true;
        return nullptr;
    }
    int watch = m_refusedWatches ? (errno = ENOSPC, -1)
                                 : inotify_add_watch(m_inotify, DirectoryArg(directory), kWatchMask);
    if (watch < 0) {
        // Out of watches: this directory (and what lies beneath) is read afresh each time.
        if (errno == ENOSPC) m_directories[directory];
        return nullptr;
    }
    if (m_byWatch.count(watch)) {  // the same directory under another path (a bind mount)
        m_directories[directory];
        return nullptr;
    }
    DIR* dir = opendir(DirectoryArg(directory));
    if (!dir) {
        inotify_rm_watch(m_inotify, watch);
        return nullptr;
    }
    struct statfs fs;
    bool local = fstatfs(dirfd(dir), &fs) == 0 && LocalFileSystem(fs.f_type);
    Directory d;
    bool listed = local && ReadListing(dir, &d.groups, &d.count);
    closedir(dir);
    if (!listed) {
        inotify_rm_watch(m_inotify, watch);
        if (!local) m_directories[directory];  // changes there may bypass this kernel
        return nullptr;
    }
    d.watch = watch;
    m_byWatch[watch] = directory;
    m_entries += d.count;
    return &(m_directories[directory] = std::move(d));
}

// The entry of directory that name matches (as Choose picks); null when none does or the
// directory cannot be read. Entries of uncached directories are made in *scratch, and
// clear *cached.
Entry* Resolver::Find(const std::string& directory, const std::string& name, bool directoryWanted,
                      Entry* scratch, bool* cached) {
    if (Directory* d = m_caching ? Listing(directory) : nullptr) {
        auto group = d->groups.find(Folded(name));
        return group == d->groups.end() ? nullptr : Choose(directory, group->second, name, directoryWanted);
    }
    *cached = false;
    struct stat st;
    if (lstat(Join(directory, name).c_str(), &st) == 0) {
        *scratch = Entry{name, TypeOfMode(st.st_mode), false, {}};
        if (!directoryWanted || MayBeDirectory(directory, *scratch)) return scratch;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    DIR* dir = opendir(DirectoryArg(directory));
    if (!dir) return nullptr;
    std::string wanted = Folded(name);
    std::vector<Entry> group;
    while (dirent* e = readdir(dir))
        if (!Skipped(e->d_name) && Folded(e->d_name) == wanted) group.push_back(Entry{e->d_name, e->d_type, false, {}});
    closedir(dir);
    std::sort(group.begin(), group.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    Entry* chosen = Choose(directory, group, name, directoryWanted);
    if (!chosen) return nullptr;
    *scratch = std::move(*chosen);
    return scratch;
}

// Follows the directories of an absolute path from the root; *directory is where it
// ends ("" for the root). *cached stays true when every listing consulted was cached;
// *respelled becomes true when some component exists only in another case. On a failure
// *absent says whether it was a component that no entry that can be a directory matches.
bool Resolver::Walk(const std::string& absolute, std::string* directory, bool* cached, bool* respelled,
                    bool* absent) {
    *absent = false;
    std::vector<std::string> pending;  // names still to walk, the next one last
    auto push = [&pending](const std::string& path) {
        size_t end = path.size();
        while (end > 0) {
            size_t slash = path.rfind('/', end - 1);
            size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin) pending.push_back(path.substr(begin, end - begin));
            if (slash == std::string::npos) break;
            end = slash;
        }
    };
    push(absolute);
    std::string at;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            size_t slash = at.rfind('/');
            at.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        Entry scratch;
        Entry* e = Find(at, name, true, &scratch, cached);
        if (!e) {
            *absent = true;
            return false;
        }
        if (e->name != name) *respelled = true;
        std::string path = Join(at, e->name);
        if (e->type != DT_LNK) {
            at = path;
            continue;
        }
        if (++links > kMaxLinks) return false;
        if (!e->targetRead) {
            char target[PATH_MAX];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return false;
            e->target.assign(target, static_cast<size_t>(n));
            e->targetRead = true;
        }
        if (e->target[0] == '/') at.clear();
        push(e->target);
    }
    *directory = at;
    return true;
}

std::shared_ptr<const Names> NamesOf(Directory& d) {
    if (!d.names) {
        auto names = std::make_shared<Names>();
        for (const auto& group : d.groups) {
            std::vector<std::string>& spelled = (*names)[group.first];
            for (const Entry& e : group.second) spelled.push_back(e.name);
        }
        d.names = std::move(names);
    }
    return d.names;
}

bool Resolver::Prepare(Memory& memory) {
    unsigned forks = m_forks.load(std::memory_order_relaxed);
    if (memory.forks != forks) {  // the descriptors (and all they were known with) are the parent's
        memory.Close();
        memory.directories.clear();
        memory.forks = forks;
    }
    if (memory.quiet >= 0) return true;
    memory.mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    memory.quiet = epoll_create1(EPOLL_CLOEXEC);
    epoll_event in{}, mounts{};
    in.events = EPOLLIN;
    mounts.events = EPOLLPRI;  // a mount or unmount since this descriptor was last polled
    if (memory.mounts >= 0 && memory.quiet >= 0 && epoll_ctl(memory.quiet, EPOLL_CTL_ADD, m_inotify, &in) == 0 &&
        epoll_ctl(memory.quiet, EPOLL_CTL_ADD, memory.mounts, &mounts) == 0)
        return true;
    memory.Close();
    return false;
}

Remembered* Resolver::Place(Memory& memory, const std::string& asked) {
    if (memory.quiet < 0) return nullptr;
    uint64_t generation = m_generation.load(std::memory_order_relaxed);
    if (memory.generation != generation || memory.directories.size() >= kMaxRemembered) {
        memory.directories.clear();
        memory.generation = generation;
    }
    return &memory.directories[asked];
}

void Resolver::Remember(Memory& memory, const std::string& asked, const Alias& alias) {
    if (Remembered* r = Place(memory, asked)) *r = Remembered{false, alias.respelled, alias.path, NamesOf(*alias.listing)};
}

void Resolver::RememberMissing(Memory& memory, const std::string& asked) {
    if (Remembered* r = Place(memory, asked)) *r = Remembered{true, false, {}, nullptr};
}

bool Resolver::Holds(const Memory& memory) const {
    uint64_t generation = memory.generation;
    if (m_generation.load(std::memory_order_acquire) != generation) return false;
    if (m_watching.load(std::memory_order_acquire) < 0 || memory.quiet < 0 ||
        memory.forks != m_forks.load(std::memory_order_relaxed) ||
        faults::WatchesRefused() != m_refusedSeen.load(std::memory_order_relaxed))
        return false;
    // An epoll of the thread's own: its check reads nothing that other threads write.
    epoll_event ready[2];
    if (epoll_wait(memory.quiet, ready, 2, 0) != 0) return false;
    // Nothing was applied meanwhile either: events read after the poll started a new
    // generation before they were read.
    return m_generation.load(std::memory_order_seq_cst) == generation;
}

bool Resolver::Resolve(const std::string& path, Want want, std::string* out) {
    if (path.empty()) return false;
    Memory* memory = Mine();
    Memory spare;  // a thread without memory of its own keeps its texts here
    Memory& m = memory ? *memory : spare;
    std::string& absolute = m.absolute;
    if (path[0] == '/') {
        absolute.assign(path);
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        absolute.assign(cwd).append("/").append(path);
    }
    // A trailing separator says the path is a directory; it is kept.
    size_t end = absolute.find_last_not_of('/');
    if (end == std::string::npos) {
        *out = "/";
        return true;
    }
    bool trailing = end + 1 < absolute.size();
    absolute.erase(end + 1);
    size_t slash = absolute.rfind('/');
    std::string& parent = m.parent;
    std::string& last = m.last;
    parent.assign(absolute, 0, slash);
    last.assign(absolute, slash + 1, std::string::npos);
    bool dots = last == "." || last == "..";

    if (memory && !trailing && !dots) {
        auto known = m.directories.find(parent);
        if (known != m.directories.end() && Holds(m)) {
            const Remembered& r = known->second;
            if (r.missing) return false;
            const std::string* chosen = ChosenName(*r.names, last, &m.folded);
            if (!chosen && want == Want::kExisting) return false;
            out->assign(r.path).append("/").append(chosen ? *chosen : last);
            return true;
        }
    }

    LeafLock hold(m_lock);
    if (!m_started) Start();
    bool remembering = memory && m_caching && Prepare(m);
    if (m_caching) Collect();
    bool cached = m_caching;
    std::string directory;
    bool respelled = false, absent = false;
    if (dots) {
        if (!Walk(absolute, &directory, &cached, &respelled, &absent)) return false;
        *out = directory.empty() ? "/" : directory;
        if (trailing) *out += '/';
        return true;
    }
    Entry scratch;
    Entry* e;
    const std::string* where = &directory;
    auto alias = m_aliases.find(parent);
    if (alias != m_aliases.end()) {
        // Every directory of an alias is cached, its own listing too.
        Groups& groups = alias->second.listing->groups;
        auto group = groups.find(FoldInto(&m.folded, last));
        where = &alias->second.path;
        e = group == groups.end() ? nullptr : Choose(*where, group->second, last, trailing);
        if (remembering) Remember(m, parent, alias->second);
    } else {
        if (!Walk(parent, &directory, &cached, &respelled, &absent)) {
            if (remembering && cached && absent) RememberMissing(m, parent);
            return false;
        }
        Directory* listing = cached ? Listing(directory) : nullptr;
        if (listing) {
            if (m_aliases.size() >= kMaxAliases) ForgetAliases();
            auto made = m_aliases.emplace(parent, Alias{directory, listing, respelled}).first;
            if (remembering) Remember(m, parent, made->second);
        }
        bool ignored = true;
        e = Find(directory, last, trailing, &scratch, &ignored);
    }
    if (!e && want == Want::kExisting) return false;
    out->assign(*where).append("/").append(e ? e->name : last);
    if (trailing) *out += '/';
    return true;
}

// Only an absolute path whose directory this thread remembers, unchanged, as found only in
// another case or as missing in every case is answered here, so that the exact path (which
// cannot exist there) costs no failing call; anything else costs one lookup in the
// thread's memory.
Known Resolver::Lookup(const std::string& path, std::string* out) {
    Memory* memory = t_memory;
    if (!memory || memory->directories.empty() || path.empty() || path[0] != '/' || path.back() == '/')
        return Known::kUnknown;
    size_t slash = path.rfind('/');
    memory->parent.assign(path, 0, slash);
    auto known = memory->directories.find(memory->parent);
    if (known == memory->directories.end() || !(known->second.missing || known->second.respelled))
        return Known::kUnknown;
    memory->last.assign(path, slash + 1, std::string::npos);
    if (memory->last == "." || memory->last == ".." || !Holds(*memory)) return Known::kUnknown;
    const Remembered& r = known->second;
    if (r.missing) return Known::kAbsent;
    const std::string* chosen = ChosenName(*r.names, memory->last, &memory->folded);
    if (!chosen) return Known::kAbsent;
    out->assign(r.path).append("/").append(*chosen);
    return Known::kResolved;
}

Resolver& TheResolver() {
    // Never destroyed: threads may still resolve while the process exits.
    static Resolver* resolver = [] {
        Resolver* r = new Resolver();
        // The lock is taken in one handler and left in the other two.
        pthread_atfork([]() ZK_NO_THREAD_SAFETY_ANALYSIS { TheResolver().EnterForFork(); },
                       []() ZK_NO_THREAD_SAFETY_ANALYSIS { TheResolver().LeaveAfterFork(); },
                       []() ZK_NO_THREAD_SAFETY_ANALYSIS {
                           TheResolver().AfterForkInChild();
                           TheResolver().LeaveAfterFork();
                       });
        return r;
    }();
    return *resolver;
}

bool FoldedMatch(const std::string& pattern, const char* name) {
    return fnmatch(Folded(pattern).c_str(), Folded(name).c_str(), 0) == 0;
}

}  // namespace

bool ResolvePath(const std::string& path, Want want, std::string* out) {
    return TheResolver().Resolve(path, want, out);
}

Known LookUpRespelled(const std::string& path, std::string* out) { return TheResolver().Lookup(path, out); }

bool ResolvePattern(const std::string& directory, const std::string& pattern, std::string* out) {
    std::string resolved;
    if (!ResolvePath(directory, Want::kExisting, &resolved)) return false;
    DIR* dir = opendir(resolved.c_str());
    if (!dir) return false;
    std::string best;
    bool bestExact = false, found = false;
    while (dirent* e = readdir(dir)) {
        bool exact = fnmatch(pattern.c_str(), e->d_name, 0) == 0;
        if (!exact && !FoldedMatch(pattern, e->d_name)) continue;
        if (found && (bestExact > exact || (bestExact == exact && best <= e->d_name))) continue;
        best = e->d_name;
        bestExact = exact;
        found = true;
    }
    closedir(dir);
    if (!found) return false;
    *out = (resolved == "/" ? "" : resolved) + "/" + best;
    return true;
}

}  // namespace zkplat
