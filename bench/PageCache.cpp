/*
 * Drops files from the page cache and measures how much of a file is cached. EvictionWorksAt
 * combines the two on a probe file to tell whether cold reads are possible in a directory at all.
 */
#include "PageCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool EvictFromPageCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    // Dirty pages cannot be dropped: they are written out first.
    bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

bool EvictFromPageCache(const std::vector<std::string>& paths) {
    bool ok = true;
    // The eviction stands before "&& ok" so that the remaining files are still tried after one
    // fails.
    for (const std::string& path : paths) ok = EvictFromPageCache(path) && ok;
    return ok;
}

double CachedShare(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    double share = -1;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        size_t length = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            long page = sysconf(_SC_PAGESIZE);
            // Rounded up, as a partial last page counts: 4,097 bytes make 2 pages of 4,096.
            size_t pages = (length + page - 1) / page;
            std::vector<unsigned char> resident(pages);
            if (mincore(map, length, resident.data()) == 0) {
                size_t in = 0;
                // Only the lowest bit of each mincore byte tells whether the page is resident.
                for (unsigned char r : resident) in += r & 1;
                share = static_cast<double>(in) / pages;
            }
            munmap(map, length);
        }
    }
    close(fd);
    return share;
}

bool EvictionWorksAt(const std::string& directory) {
    const std::string probe = directory + "/eviction-probe.bin";
    std::vector<char> bytes(1 << 20, 'x');
    FILE* f = fopen(probe.c_str(), "wb");
    bool written = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0) written = false;
    bool works = false;
    if (written) {
        f = fopen(probe.c_str(), "rb");  // read into the cache
        if (f) {
            while (fread(bytes.data(), 1, bytes.size(), f) > 0) {
            }
            fclose(f);
        }
        double before = CachedShare(probe);
        // The file must have been largely cached before, or a low share afterwards would prove
        // nothing; on tmpfs the share stays high and the result is false.
        works = EvictFromPageCache(probe) && before > 0.5 && CachedShare(probe) < 0.1;
    }
    remove(probe.c_str());
    return works;
}
