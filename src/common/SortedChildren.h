// The direct children of a directory in a map keyed by normalised names ("data/ui/a.txt"),
// found by seeking: a subdirectory is reported once and its whole subtree is skipped with
// one search, so the cost follows the directory's own entries, not the map's size.
#ifndef ZK_COMMON_SORTEDCHILDREN_H
#define ZK_COMMON_SORTEDCHILDREN_H

#include <string>

#include "common/paths.h"

// prefix is "" for the top or a directory name followed by '/'. visit(child, isDirectory,
// iterator) gets each child that a listing may show (IsListableComponent); a subdirectory
// counts only where some name below it is listable all the way down, and its iterator is
// the first such name. Names that cannot be listed are passed over one at a time.
template <class Map, class Visit>
void ForEachChild(const Map& map, const std::string& prefix, Visit visit) {
    auto it = map.lower_bound(prefix);
    while (it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
        const std::string& key = it->first;
        const char* rest = key.data() + prefix.size();
        size_t restLength = key.size() - prefix.size();
        size_t slash = key.find('/', prefix.size());
        if (slash == std::string::npos || !IsListablePath(rest, restLength)) {
            if (slash == std::string::npos && IsListableComponent(rest, restLength))
                visit(key.substr(prefix.size()), false, it);
            ++it;
            continue;
        }
        visit(key.substr(prefix.size(), slash - prefix.size()), true, it);
        // '0' is the byte after '/': the first name past every name below this directory.
        it = map.lower_bound(key.substr(0, slash) + '0');
    }
}

#endif
