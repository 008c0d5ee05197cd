// Dropping a file's pages from the page cache, so that the next read of it goes to the disk
// (a "cold" read), and telling how much of a file the cache holds.
#ifndef ZKBENCH_PAGECACHE_H
#define ZKBENCH_PAGECACHE_H

#include <string>
#include <vector>

// Writes the file's dirty pages out (fdatasync), then asks the kernel to drop its cached
// pages (posix_fadvise POSIX_FADV_DONTNEED); false when it cannot be opened or asked.
bool EvictFromPageCache(const std::string& path);
bool EvictFromPageCache(const std::vector<std::string>& paths);
// The share (0 to 1) of the file's pages in the page cache (mincore); -1 when unknown.
double CachedShare(const std::string& path);
// Whether eviction works where path lies: a file there, read into the cache, leaves it when
// evicted. False on file systems that live in memory (tmpfs), where nothing can be cold.
bool EvictionWorksAt(const std::string& directory);

#endif
