// One directory of the client's view while the stores add what they hold, in the order in
// which ZkFOpen asks them: the first store to offer a name as a file answers it; a name no
// store offers as a file is a directory of the first store that offers one.
#ifndef ZK_COMMON_VIEWLISTING_H
#define ZK_COMMON_VIEWLISTING_H

#include <cstdint>
#include <map>
#include <string>

#include "ZkPackage.h"

class ViewListing {
public:
    void OfferFile(const std::string& name, uint32_t length, ZKSTORE store);
    void OfferDirectory(const std::string& name, ZKSTORE store);
    // Whether some store offered the name as a file already.
    bool HasFile(const std::string& name) const;
    // Hands every entry to callback in name order; stops when it returns false.
    void Report(ZKLISTFUNC callback, void* context) const;
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        bool isFile = false;
        bool isDirectory = false;
        uint32_t length = 0;
        ZKSTORE fileStore = ZKSTORE_LOOSE;
        ZKSTORE directoryStore = ZKSTORE_LOOSE;
    };
    std::map<std::string, Entry> m_entries;
};

#endif
