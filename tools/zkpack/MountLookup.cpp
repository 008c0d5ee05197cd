#include "MountLookup.h"

#include <utility>

#include "ZkPackage.h"
#include "common/paths.h"

MountLookup::MountLookup(std::string dir1, std::string dir2) : m_dir1(std::move(dir1)), m_dir2(std::move(dir2)) {}

MountLookup::Loose MountLookup::Probe(const std::string& name, unsigned long& length) const {
    // The disk is asked for the normalised name, as the library asks it (the platform
    // layer then finds it in whatever case it is stored).
    char normal[kMaxPath];
    if (name.size() >= kMaxPath || !NormalizePath(normal, name.c_str())) return Loose::kNone;
    for (const std::string* base : {&m_dir2, &m_dir1}) {
        if (base == &m_dir1 && m_dir1 == m_dir2) break;
        char path[kMaxPath];
        bool isDirectory = false;
        if (!JoinDiskPath(path, base->c_str(), normal) || !QueryPathInfo(path, &isDirectory, &length)) continue;
        return isDirectory ? Loose::kDirectory : Loose::kFile;
    }
    return Loose::kNone;
}

std::shared_ptr<const MountLookup::Listing> MountLookup::Read(const std::string& directory) {
    auto listing = std::make_shared<Listing>();
    // Asked before the listing is read: a loose directory made meanwhile is seen next time.
    unsigned long length = 0;
    listing->lasting = !directory.empty() && Probe(directory, length) == Loose::kNone;
    listing->result = ListView(directory, listing->entries);
    if (listing->result != ZKPRESULT_OK) listing->entries.clear();  // an empty listing is kept
    for (size_t i = 0; i < listing->entries.size(); ++i) listing->at.emplace(listing->entries[i].name, i);
    std::lock_guard<std::mutex> hold(m_lock);
    m_listings[directory] = listing;
    return listing;
}

std::shared_ptr<const MountLookup::Listing> MountLookup::Kept(const std::string& directory) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_listings.find(directory);
        if (it != m_listings.end()) return it->second;
    }
    return Read(directory);
}

ZKPRESULT MountLookup::List(const std::string& directory, std::shared_ptr<const std::vector<ViewEntry>>& entries,
                            bool& lasting) {
    std::shared_ptr<const Listing> listing = Kept(directory);
    unsigned long length = 0;
    if (!listing->lasting || Probe(directory, length) != Loose::kNone) listing = Read(directory);
    entries = std::shared_ptr<const std::vector<ViewEntry>>(listing, &listing->entries);
    lasting = listing->lasting;
    return listing->result;
}

bool MountLookup::Answer(const std::string& name, MountAnswer& answer) {
    answer = MountAnswer();
    if (name.empty()) {
        answer.isDirectory = true;
        return true;
    }
    if (name.size() >= kMaxPath) return false;
    // A loose file answers before every other store.
    unsigned long length = 0;
    Loose loose = Probe(name, length);
    if (loose == Loose::kFile) {
        answer.length = length;
        answer.loose = true;
        return true;
    }
    size_t slash = name.rfind('/');
    std::string parent = slash == std::string::npos ? "" : name.substr(0, slash);
    std::string child = slash == std::string::npos ? name : name.substr(slash + 1);
    auto find = [&child](const Listing& listing) -> const ViewEntry* {
        auto it = listing.at.find(child);
        return it == listing.at.end() ? nullptr : &listing.entries[it->second];
    };
    std::shared_ptr<const Listing> listing = Kept(parent);
    const ViewEntry* entry = find(*listing);
    // The kept listing holds while the base directories still hold what it found there:
    // a loose directory where it has one, no loose name where it has none.
    bool holds = loose == Loose::kDirectory ? entry && entry->isDirectory
                                            : !entry || entry->store != ZKSTORE_LOOSE;
    if (!holds) {
        listing = Read(parent);
        entry = find(*listing);
    }
    if (entry) {
        answer.isDirectory = entry->isDirectory;
        answer.length = entry->isDirectory ? 0 : entry->length;
        answer.loose = entry->store == ZKSTORE_LOOSE;
        return true;
    }
    // Not listed: the files of sibling archives are reached by name only (and a name asked
    // in another case is answered as ZkFOpen answers it).
    void* handle = nullptr;
    if (ZkFOpen(name.c_str(), handle) != ZKPRESULT_OK) return false;
    answer.length = ZkFGetLen(handle);
    answer.loose = true;
    ZkFClose(handle);
    return true;
}
