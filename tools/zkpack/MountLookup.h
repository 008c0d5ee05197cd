// What the client's view answers for a name, as zkpack mount tells the kernel, without
// opening packed files. A directory's listing (ZkFListDir) is kept once read: what packages
// and paks hold does not change while the view is mounted. Loose files may change at any
// time, so each answer first asks the base directories for the name (the second, then the
// first, as ZkFOpen does), and a kept listing whose loose part no longer holds is read again.
// A directory that no base directory holds lists only packages and paks: its kept listing
// lasts, and the kernel may keep it too.
#ifndef ZKPACK_MOUNTLOOKUP_H
#define ZKPACK_MOUNTLOOKUP_H

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ViewListing.h"

struct MountAnswer {
    bool isDirectory = false;
    unsigned long length = 0;  // 0 for a directory
    bool loose = false;        // a loose file, or one reached by name only: it may change
};

class MountLookup {
public:
    // The base directories as the library was given them (dir2 is searched first).
    MountLookup(std::string dir1, std::string dir2);

    // What name is ("" for the top, a view name otherwise, in any case); false when no
    // store answers it.
    bool Answer(const std::string& name, MountAnswer& answer);
    // The entries of directory, in the listing's order, and the library's result. lasting
    // tells that no base directory holds the directory, so that the entries cannot change
    // while mounted; otherwise they are read afresh. Either way they are kept for the
    // answers after it (entries shares them, never changed).
    ZKPRESULT List(const std::string& directory, std::shared_ptr<const std::vector<ViewEntry>>& entries,
                   bool& lasting);

private:
    struct Listing {
        ZKPRESULT result = ZKPRESULT_OK;
        std::vector<ViewEntry> entries;               // in the listing's order
        std::unordered_map<std::string, size_t> at;   // the position of each name
        bool lasting = false;                         // no base directory held the directory
    };
    enum class Loose { kNone, kFile, kDirectory };

    // What the first base directory that holds name holds under it.
    Loose Probe(const std::string& name, unsigned long& length) const;
    std::shared_ptr<const Listing> Kept(const std::string& directory);
    // Reads directory's listing and keeps it.
    std::shared_ptr<const Listing> Read(const std::string& directory);

    const std::string m_dir1, m_dir2;
    std::mutex m_lock;
    // Guarded by m_lock: the listing last read of each directory asked ("" the top). A
    // listing is replaced whole, never changed, so a reader keeps its own reference.
    std::unordered_map<std::string, std::shared_ptr<const Listing>> m_listings;
};

#endif
