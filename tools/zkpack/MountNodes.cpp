/*
 * Two maps under one lock tie node numbers to names and back. Remember adds a lookup or makes a
 * node, and Forget takes lookups away and drops the node when none is left. Numbers come from a
 * counter that only rises, so a forgotten one is not handed out again. InodeNumber stands apart:
 * it hashes the name and needs neither map.
 */
#include "MountNodes.h"

namespace {
const uint64_t kRoot = 1;  // FUSE_ROOT_ID
}

MountNodes::MountNodes() : m_next(kRoot + 1) {
    m_nodes[kRoot] = Node{"", true, 1, {}, {}};
    m_byName[""] = kRoot;
}

uint64_t MountNodes::Remember(const std::string& name, bool isDirectory) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_byName.find(name);
    if (it != m_byName.end()) {
        Node& node = m_nodes.at(it->second);
        if (node.isDirectory == isDirectory) {
            ++node.lookups;
            node.handed = std::chrono::steady_clock::now();
            return it->second;
        }
    }
    uint64_t id = m_next++;
    m_nodes[id] = Node{name, isDirectory, 1, std::chrono::steady_clock::now(), {}};
    // After a change of type this points the name at the new node, while the old one still answers
    // NameOf by its number.
    m_byName[name] = id;
    return id;
}

bool MountNodes::HandedAt(const std::string& name, bool isDirectory,
                          std::chrono::steady_clock::time_point& when) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_byName.find(name);
    if (it == m_byName.end()) return false;
    const Node& node = m_nodes.at(it->second);
    if (node.isDirectory != isDirectory) return false;
    when = node.handed;
    return true;
}

void MountNodes::ListingHanded(uint64_t node, std::chrono::steady_clock::time_point oldest) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_nodes.find(node);
    if (it != m_nodes.end()) it->second.listed = oldest;
}

bool MountNodes::ListingHandedWithin(uint64_t node, double seconds) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_nodes.find(node);
    // A default time point means that no whole listing was handed yet.
    return it != m_nodes.end() && it->second.listed != std::chrono::steady_clock::time_point() &&
           std::chrono::steady_clock::now() - it->second.listed < std::chrono::duration<double>(seconds);
}

bool MountNodes::NameOf(uint64_t node, std::string& name) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_nodes.find(node);
    if (it == m_nodes.end()) return false;
    name = it->second.name;
    return true;
}

void MountNodes::Forget(uint64_t node, uint64_t lookups) {
    if (node == kRoot) return;
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_nodes.find(node);
    if (it == m_nodes.end()) return;
    Node& held = it->second;
    // Stops at 0, since an unsigned count would wrap round.
    held.lookups = held.lookups > lookups ? held.lookups - lookups : 0;
    if (held.lookups) return;
    // The name may belong to a newer node by now: if "a" was node 5 as a file and is node 6 as a
    // directory, forgetting 5 must leave "a" at 6.
    auto named = m_byName.find(held.name);
    if (named != m_byName.end() && named->second == node) m_byName.erase(named);
    m_nodes.erase(it);
}

uint64_t MountNodes::InodeNumber(const std::string& name) {
    if (name.empty()) return kRoot;
    // FNV-1a: stable across mounts, and a collision among a view's names is unlikely.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    // Keeps 0 and the root's 1 free: a hash of 0 becomes 2, and 1 becomes 3.
    return hash <= kRoot ? hash + 2 : hash;
}
