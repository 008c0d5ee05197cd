/*
 * Builds data pack images in memory as a head, a table of records and an area of concatenated zlib
 * streams, with little-endian integers, and counts the process's open files below a path.
 * BuildPack joins consistent pieces; the smaller encoders write whatever values they are given, so
 * a test can also compose a pack whose fields disagree.
 */
#include "support/DataPackBytes.h"

#include <zlib.h>

#include "common/Codec.h"

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

// Shifting makes the result independent of the host's byte order: 0x12345678 gives the bytes 78 56
// 34 12.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string PackHeadBytes(uint32_t dataSize, uint32_t fileCount, uint32_t formatTag) {
    // 16 zero bytes and four 4-byte fields make a head of 32 bytes.
    return std::string(16, '\0') + Le32(formatTag) + Le32(0) + Le32(dataSize) + Le32(fileCount);
}

std::string PackRecordBytes(const PackRecord& r) {
    // The name length takes a single byte, so a name must stay within 255 bytes. A 5-byte name
    // gives a record of 1 + 5 + 12 = 18 bytes.
    return std::string(1, static_cast<char>(r.name.size())) + r.name + Le32(r.size) +
           Le32(r.packedSize) + Le32(r.offset);
}

std::string Deflate(const std::string& data) {
    // length goes in as the worst-case room and comes out as the real stream length, to which the
    // string is then cut.
    size_t length = compressBound(data.size());
    std::string out(length, '\0');
    zkcodec::Compress(&out[0], &length, data.data(), data.size(), 9);
    out.resize(length);
    return out;
}

std::string ZlibDeflate(const std::string& data) {
    size_t length = compressBound(data.size());
    std::string out(length, '\0');
    zkcodec::zlib::Compress(&out[0], &length, data.data(), data.size(), 9);
    out.resize(length);
    return out;
}

std::string BuildPack(const std::vector<PackFile>& files) {
    std::string table, area;
    for (const PackFile& f : files) {
        std::string stream = f.content.empty() ? std::string() : Deflate(f.content);
        // Offsets count from the start of the stream area, not of the file: streams of 20 and 30
        // bytes get offsets 0 and 20. An empty file has no stream, so its packed size and offset
        // are both 0.
        uint32_t offset = f.content.empty() ? 0 : static_cast<uint32_t>(area.size());
        table += PackRecordBytes({f.name, static_cast<uint32_t>(f.content.size()),
                                  static_cast<uint32_t>(stream.size()), offset});
        area += stream;
    }
    return PackHeadBytes(static_cast<uint32_t>(area.size()), static_cast<uint32_t>(files.size())) +
           table + area;
}

int CountOpenFilesUnder(const std::string& prefix) {
#if defined(_WIN32)
    // The run-time's descriptors, each asked for the path of the file it is open on.
    std::string want = prefix;
    for (char& c : want)
        if (c == '/') c = '\\';
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd) {
        intptr_t handle = _get_osfhandle(fd);
        if (handle == -1 || handle == -2) continue;
        char path[1024];
        DWORD n = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(handle), path, sizeof(path),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n >= sizeof(path)) continue;
        const char* p = strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path;
        if (_strnicmp(p, want.c_str(), want.size()) == 0) ++count;
    }
    return count;
#else
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        fs::path target = fs::read_symlink(e.path(), linkError);
        // This compares plain text, not path components: the prefix /tmp/a also counts files under
        // /tmp/ab. Entries whose link cannot be read are passed over.
        if (!linkError && target.string().compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
#endif
}
