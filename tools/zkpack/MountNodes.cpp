#include "MountNodes.h"

namespace {
const uint64_t kRoot = 1;  // FUSE_ROOT_ID
}

MountNodes::MountNodes() : m_next(kRoot + 1) {
    m_nodes[kRoot] = Node{"", true, 1, {}};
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
    m_nodes[id] = Node{name, isDirectory, 1, std::chrono::steady_clock::now()};
    m_byName[name] = id;
    return id;
}

bool MountNodes::HandedSince(const std::string& name, bool isDirectory,
                             std::chrono::steady_clock::time_point since) const {
    auto it = m_byName.find(name);
    if (it == m_byName.end()) return false;
    const Node& node = m_nodes.at(it->second);
    return node.isDirectory == isDirectory && node.handed > since;
}

bool MountNodes::HandedWithin(const std::string& name, bool isDirectory, double seconds) const {
    auto since = std::chrono::steady_clock::now() - std::chrono::duration<double>(seconds);
    std::lock_guard<std::mutex> hold(m_lock);
    return HandedSince(name, isDirectory, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(since));
}

bool MountNodes::AllHandedWithin(const std::string& directory, const std::vector<ViewEntry>& entries,
                                 double seconds) const {
    auto since = std::chrono::time_point_cast<std::chrono::steady_clock::duration>(
        std::chrono::steady_clock::now() - std::chrono::duration<double>(seconds));
    std::string name = ViewNamePrefix(directory);  // one buffer for every entry's name
    const size_t prefix = name.size();
    std::lock_guard<std::mutex> hold(m_lock);
    for (const ViewEntry& entry : entries) {
        name.replace(prefix, std::string::npos, entry.name);
        if (!HandedSince(name, entry.isDirectory, since)) return false;
    }
    return true;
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
    held.lookups = held.lookups > lookups ? held.lookups - lookups : 0;
    if (held.lookups) return;
    auto named = m_byName.find(held.name);
    if (named != m_byName.end() && named->second == node) m_byName.erase(named);
    m_nodes.erase(it);
}

uint64_t MountNodes::InodeNumber(const std::string& name) {
    if (name.empty()) return kRoot;
    // FNV-1a: stable across mounts, and a collision among a view's names is unlikely.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return hash <= kRoot ? hash + 2 : hash;
}
