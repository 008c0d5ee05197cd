/*
 * Merges the offers of several stores into one map entry per name, whose file half and directory
 * half each keep the first offer; Report prefers the file half.
 */
#include "common/ViewListing.h"

void ViewListing::OfferFile(const std::string& name, uint32_t length, ZKSTORE store) {
    Entry& entry = m_entries[name];
    if (entry.isFile) return;
    entry.isFile = true;
    entry.length = length;
    entry.fileStore = store;
}

void ViewListing::OfferDirectory(const std::string& name, ZKSTORE store) {
    // The two halves are independent: a name offered here and later as a file keeps both, and is
    // reported once, as the file.
    Entry& entry = m_entries[name];
    if (entry.isDirectory) return;
    entry.isDirectory = true;
    entry.directoryStore = store;
}

bool ViewListing::HasFile(const std::string& name) const {
    auto it = m_entries.find(name);
    return it != m_entries.end() && it->second.isFile;
}

void ViewListing::Report(ZKLISTFUNC callback, void* context) const {
    for (const auto& [name, entry] : m_entries) {
        bool more = entry.isFile ? callback(context, name.c_str(), false, entry.length, entry.fileStore)
                                 : callback(context, name.c_str(), true, 0, entry.directoryStore);
        if (!more) return;
    }
}
