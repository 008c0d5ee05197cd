// The power-cut simulator (test build of the platform layer only; see platform_powercut.h).
//
// Model: a file is a node with the contents a sync last made durable, its contents now, and
// the changes since that sync. A name below the root maps, now and durably, to a node or to
// nothing. Each path is adopted the first time a call touches it: what it held then counts
// as durable, and is what it holds again when the cut came before that first touch. A
// directory made below the root is a name too (it maps to kDirectory); when its name was
// not durable at the cut, it is gone with everything below it.
#include "common/platform_powercut.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/platform_mutex.h"

namespace zkplat {

namespace {

using Bytes = std::string;

struct Change {
    bool truncate;  // to empty; otherwise bytes written at a position
    size_t at;
    Bytes bytes;
};

struct Node {
    Bytes durable;
    Bytes now;
    std::vector<Change> pending;  // since the last sync, in order
};

// The node of a name that is a directory the calls made.
constexpr int kDirectory = -2;

struct Stream {
    int node;
    bool appending;
};

struct Simulator {
    zkplat::LeafMutex lock;  // guards every field below
    std::string root ZK_GUARDED_BY(lock);  // "/"-separated, with a trailing '/'
    unsigned cutAfter ZK_GUARDED_BY(lock) = 0;
    unsigned calls ZK_GUARDED_BY(lock) = 0;
    bool cutReached ZK_GUARDED_BY(lock) = false;
    powercut::Loss loss ZK_GUARDED_BY(lock) = powercut::Loss::kUnsynced;
    unsigned seed ZK_GUARDED_BY(lock) = 0;
    std::vector<Node> nodes ZK_GUARDED_BY(lock);
    // adopted path -> node now (absent: no file)
    std::map<std::string, int> names ZK_GUARDED_BY(lock);
    // adopted path -> durable node, -1 for none
    std::map<std::string, int> durableNames ZK_GUARDED_BY(lock);
    // directories made since Arm
    std::set<std::string> madeDirectories ZK_GUARDED_BY(lock);
    // adopted path -> state at adoption
    std::map<std::string, std::optional<Bytes>> original ZK_GUARDED_BY(lock);
    std::map<const void*, Stream> streams ZK_GUARDED_BY(lock);  // open streams on tracked files
    std::map<std::string, std::optional<Bytes>> picture ZK_GUARDED_BY(lock);  // the disk at the cut
    // made, and durable at the cut
    std::set<std::string> keptDirectories ZK_GUARDED_BY(lock);
};

std::atomic<bool> g_tracking{false};

Simulator& Sim() {
    static Simulator* simulator = new Simulator;  // never destroyed: used until process exit
    return *simulator;
}

std::string Key(const char* path) {
    std::string key = path ? path : "";
    for (char& c : key)
        if (c == '\\') c = '/';
    return key;
}

std::string DirectoryOf(const std::string& key) {
    size_t slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

bool Below(const Simulator& s, const std::string& key) ZK_REQUIRES(s.lock) {
    return key.size() > s.root.size() && key.compare(0, s.root.size(), s.root) == 0;
}

bool ReadWhole(const std::string& key, Bytes* out) {
    FILE* f = fopen(key.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    fclose(f);
    return true;
}

void Adopt(Simulator& s, const std::string& key) ZK_REQUIRES(s.lock) {
    if (s.durableNames.count(key)) return;
    Bytes bytes;
    if (ReadWhole(key, &bytes)) {
        s.nodes.push_back(Node{bytes, bytes, {}});
        int id = static_cast<int>(s.nodes.size() - 1);
        s.names[key] = id;
        s.durableNames[key] = id;
        s.original[key] = bytes;
    } else {
        s.durableNames[key] = -1;
        s.original[key] = std::nullopt;
    }
}

void Overwrite(Bytes& contents, size_t at, const Bytes& bytes) {
    if (contents.size() < at + bytes.size()) contents.resize(at + bytes.size(), '\0');
    memcpy(&contents[at], bytes.data(), bytes.size());
}

// What survives of a node at the cut.
Bytes Survivor(const Simulator& s, int id) ZK_REQUIRES(s.lock) {
    const Node& node = s.nodes[static_cast<size_t>(id)];
    if (s.loss == powercut::Loss::kUnsynced) return node.durable;
    std::mt19937 random(s.seed * 7919u + static_cast<unsigned>(id) * 104729u + s.cutAfter);
    Bytes contents = node.durable;
    size_t kept = random() % (node.pending.size() + 1);
    for (size_t i = 0; i < node.pending.size(); ++i) {
        const Change& change = node.pending[i];
        if (change.truncate) {
            if (i < kept) contents.clear();
            continue;
        }
        if (i < kept) {
            Overwrite(contents, change.at, change.bytes);
            continue;
        }
        // The first lost write reached the disk in part; the ranges of the later ones
        // hold garbage or nothing.
        Bytes torn = change.bytes;
        size_t reached = i == kept ? random() % (torn.size() + 1) : 0;
        for (size_t b = reached; b < torn.size(); ++b) torn[b] = static_cast<char>(random());
        if (reached > 0 || random() % 2) Overwrite(contents, change.at, torn);
    }
    return contents;
}

// Whether a directory made since Arm on the way to key (or key itself) had no durable name.
bool UnderLostDirectory(const Simulator& s, const std::string& key) ZK_REQUIRES(s.lock) {
    for (std::string d = key; Below(s, d); d = DirectoryOf(d)) {
        if (!s.madeDirectories.count(d)) continue;
        auto durable = s.durableNames.find(d);
        if (durable == s.durableNames.end() || durable->second != kDirectory) return true;
    }
    return false;
}

void TakePicture(Simulator& s) ZK_REQUIRES(s.lock) {
    s.picture.clear();
    s.keptDirectories.clear();
    for (const auto& [key, id] : s.durableNames) {
        if (s.madeDirectories.count(key)) {
            if (!UnderLostDirectory(s, key)) s.keptDirectories.insert(key);
        } else if (id < 0 || UnderLostDirectory(s, key)) {
            s.picture[key] = std::nullopt;
        } else {
            s.picture[key] = Survivor(s, id);
        }
    }
    s.cutReached = true;
}

void Count(Simulator& s) ZK_REQUIRES(s.lock) {
    if (++s.calls == s.cutAfter) TakePicture(s);
}

void CommitNames(Simulator& s, const std::string* directory) ZK_REQUIRES(s.lock) {
    for (auto& [key, id] : s.durableNames) {
        if (directory && DirectoryOf(key) != *directory) continue;
        auto now = s.names.find(key);
        id = now == s.names.end() ? -1 : now->second;
    }
}

Node* StreamNode(Simulator& s, const void* file, bool* appending = nullptr) ZK_REQUIRES(s.lock) {
    auto it = s.streams.find(file);
    if (it == s.streams.end()) return nullptr;
    if (appending) *appending = it->second.appending;
    return &s.nodes[static_cast<size_t>(it->second.node)];
}

bool Writes(const char* mode) { return mode && strpbrk(mode, "wa+") != nullptr; }

}  // namespace

bool PowerCutTracking() { return g_tracking.load(std::memory_order_relaxed); }

void PowerCutTouching(const char* path, const char* mode) {
    if (!PowerCutTracking() || (mode && !Writes(mode))) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string key = Key(path);
    if (Below(s, key)) Adopt(s, key);
}

void PowerCutOpened(const void* file, const char* path, const char* mode) {
    if (!PowerCutTracking() || !Writes(mode)) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string key = Key(path);
    if (!Below(s, key)) return;
    auto named = s.names.find(key);
    int id;
    if (named == s.names.end()) {
        s.nodes.push_back(Node{});  // a new file, its name not yet durable
        id = static_cast<int>(s.nodes.size() - 1);
        s.names[key] = id;
    } else {
        id = named->second;
        if (mode[0] == 'w') {
            Node& node = s.nodes[static_cast<size_t>(id)];
            node.now.clear();
            node.pending.push_back(Change{true, 0, {}});
        }
    }
    s.streams[file] = Stream{id, mode[0] == 'a'};
    Count(s);
}

void PowerCutWrote(const void* file, long at, const void* bytes, size_t size) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    bool appending = false;
    Node* node = StreamNode(s, file, &appending);
    if (!node) return;
    size_t position = appending || at < 0 ? node->now.size() : static_cast<size_t>(at);
    Bytes written(static_cast<const char*>(bytes), size);
    Overwrite(node->now, position, written);
    node->pending.push_back(Change{false, position, written});
    Count(s);
}

void PowerCutSynced(const void* file, bool namesToo) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    Node* node = StreamNode(s, file);
    if (!node) return;
    node->durable = node->now;
    node->pending.clear();
    if (namesToo) CommitNames(s, nullptr);
    Count(s);
}

void PowerCutClosing(const void* file) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    if (s.streams.erase(file)) Count(s);
}

void PowerCutRenamed(const char* from, const char* to, bool writtenThrough) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string source = Key(from);
    std::string target = Key(to);
    if (!Below(s, source) || !Below(s, target)) return;
    auto named = s.names.find(source);
    if (named == s.names.end()) return;
    int id = named->second;
    s.names.erase(named);
    s.names[target] = id;
    if (writtenThrough) CommitNames(s, nullptr);
    Count(s);
}

void PowerCutRemoved(const char* path) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string key = Key(path);
    if (!Below(s, key)) return;
    s.names.erase(key);
    Count(s);
}

void PowerCutDirectorySynced(const char* path) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string key = Key(path);
    if (!Below(s, key)) return;
    std::string directory = DirectoryOf(key);
    CommitNames(s, &directory);
    Count(s);
}

void PowerCutPathSynced(const char* path, bool namesToo) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    auto named = s.names.find(Key(path));
    if (named == s.names.end()) return;
    Node& node = s.nodes[static_cast<size_t>(named->second)];
    node.durable = node.now;
    node.pending.clear();
    if (namesToo) CommitNames(s, nullptr);
    Count(s);
}

void PowerCutMadeDirectory(const char* path) {
    if (!PowerCutTracking()) return;
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    std::string key = Key(path);
    while (!key.empty() && key.back() == '/') key.pop_back();
    if (!Below(s, key) || s.madeDirectories.count(key)) return;
    s.madeDirectories.insert(key);
    s.durableNames[key] = -1;  // it was not there
    s.names[key] = kDirectory;
    Count(s);
}

namespace powercut {

void Arm(const char* root, unsigned cutAfter, Loss loss, unsigned seed) {
    Simulator& s = Sim();
    g_tracking.store(false);
    zkplat::LeafLock guard(s.lock);
    s.root = Key(root);
    if (s.root.empty() || s.root.back() != '/') s.root += '/';
    s.cutAfter = cutAfter;
    s.calls = 0;
    s.cutReached = false;
    s.loss = loss;
    s.seed = seed;
    s.nodes.clear();
    s.names.clear();
    s.durableNames.clear();
    s.madeDirectories.clear();
    s.keptDirectories.clear();
    s.original.clear();
    s.streams.clear();
    s.picture.clear();
    if (cutAfter == 0) TakePicture(s);  // before any call: every path as first touched
    g_tracking.store(true);
}

void Disarm() { g_tracking.store(false); }

unsigned Calls() {
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    return s.calls;
}

bool CutReached() {
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    return s.cutReached;
}

void ApplyCut() {
    Disarm();
    Simulator& s = Sim();
    zkplat::LeafLock guard(s.lock);
    if (!s.cutReached) return;
    // A directory made after the cut, or whose name was not durable then, goes with
    // everything in it.
    for (const std::string& directory : s.madeDirectories) {
        if (s.keptDirectories.count(directory)) continue;
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    for (const auto& [key, before] : s.original) {
        auto cut = s.picture.find(key);
        const std::optional<Bytes>& contents = cut != s.picture.end() ? cut->second : before;
        if (!contents) {
            remove(key.c_str());
            continue;
        }
        FILE* f = fopen(key.c_str(), "wb");
        if (!f) continue;
        if (!contents->empty()) fwrite(contents->data(), 1, contents->size(), f);
        fclose(f);
    }
    s.cutReached = false;
}

}  // namespace powercut

}  // namespace zkplat
