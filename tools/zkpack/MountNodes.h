// The inodes zkpack mount hands the kernel: one for each name the kernel holds, kept while
// its lookups are not all forgotten. The top of the view is node 1 (FUSE's root) and is
// never forgotten.
#ifndef ZKPACK_MOUNTNODES_H
#define ZKPACK_MOUNTNODES_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class MountNodes {
public:
    MountNodes();

    // The node of name, with one more lookup counted. A name that turned from a file into
    // a directory, or back, gets a new node: the kernel refuses a node that changes type.
    uint64_t Remember(const std::string& name, bool isDirectory);
    // When the node of name, of that type, was last remembered (the kernel holds what it
    // was told with it for its timeout from then); false when it has no such node.
    bool HandedAt(const std::string& name, bool isDirectory, std::chrono::steady_clock::time_point& when) const;
    // A read of directory node gave the kernel its whole listing, each entry handed at
    // oldest or later; ListingHandedWithin tells whether that was less than seconds ago.
    void ListingHanded(uint64_t node, std::chrono::steady_clock::time_point oldest);
    bool ListingHandedWithin(uint64_t node, double seconds) const;
    // The name of node; false for a node the kernel does not hold.
    bool NameOf(uint64_t node, std::string& name) const;
    // The kernel dropped lookups of node.
    void Forget(uint64_t node, uint64_t lookups);

    // The inode number that stat and directory listings show for a name: the same for a
    // name whatever its node.
    static uint64_t InodeNumber(const std::string& name);

private:
    struct Node {
        std::string name;
        bool isDirectory;
        uint64_t lookups;
        std::chrono::steady_clock::time_point handed;  // when last remembered
        std::chrono::steady_clock::time_point listed;  // a directory: see ListingHanded
    };
    mutable std::mutex m_lock;
    // Guarded by m_lock: the nodes the kernel holds, and the node of each name (a name
    // whose node changed type keeps its old node in m_nodes until it is forgotten).
    std::unordered_map<uint64_t, Node> m_nodes;
    std::unordered_map<std::string, uint64_t> m_byName;
    uint64_t m_next;
};

#endif
