// Pack files built byte by byte for tests, independently of the library's writer, so that
// fixtures can also be damaged on purpose. Linux helpers for counting open files.
#ifndef ZK_TESTS_SUPPORT_DATAPACKBYTES_H
#define ZK_TESTS_SUPPORT_DATAPACKBYTES_H

#include <cstdint>
#include <string>
#include <vector>

struct PackRecord {
    std::string name;
    uint32_t size;
    uint32_t packedSize;
    uint32_t offset;
};

std::string Le32(uint32_t v);
std::string PackHeadBytes(uint32_t dataSize, uint32_t fileCount, uint32_t formatTag = 1);
std::string PackRecordBytes(const PackRecord& r);
// The zlib stream of data at level 9 that the library's own codec makes (so that a pack
// built here is byte for byte the one the library writes, whatever its backend).
std::string Deflate(const std::string& data);
// zlib's own stream of data at level 9, whatever the backend.
std::string ZlibDeflate(const std::string& data);

// A well-formed pack of the given files (name, content) in the order given.
struct PackFile {
    std::string name;
    std::string content;
};
std::string BuildPack(const std::vector<PackFile>& files);

// The number of this process's open descriptors whose target path starts with prefix
// (Linux: the entries of /proc/self/fd; Windows: the run-time's descriptors).
int CountOpenFilesUnder(const std::string& prefix);

#endif
