/*
 * Loads the index file into one pool of PakIndexInfo and answers the source interface from it.
 * Load reads the whole file, Parse walks it record by record through a checked cursor, AddFile and
 * AddPak enter the records in the hash maps, and the getters read m_pakMap or a pak's own file
 * map. SetRootDir has to come before Load to take effect. The maps and the handed-out pointers
 * depend on the pool, so they last only until Clear or the next Load.
 */
#include "pak/CPakIndexDataForInternal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/ByteCursor.h"
#include "common/DebugLog.h"
#include "common/StoredNameHash.h"
#include "common/platform.h"
#include "common/platform_files.h"
#include "pak/PakPaths.h"

namespace {

// Header: file size, format value, category count, total pak count.
constexpr uint32_t kHeaderSize = 16;
// The smallest pak record: an empty name's zero, values A and B, the file count.
constexpr uint32_t kMinPakRecord = 13;

// Counts are signed on disk: zero or a negative value means no records.
bool ReadCount(ByteCursor& in, uint32_t& count) {
    uint32_t raw;
    if (!in.U32(raw)) return false;
    count = static_cast<int32_t>(raw) > 0 ? raw : 0;
    return true;
}

// The whole file in one malloc'd block; null when it cannot be read.
unsigned char* ReadWholeFile(zkplat::ReadOnlyFile& f, uint32_t& size) {
    size = 0;
    int64_t length = f.Length();
    if (length < 0 || static_cast<uint64_t>(length) > 0xFFFFFFFFull) return nullptr;
    // An empty file still gets one byte, so that null means failure only; the caller frees the
    // block.
    unsigned char* bytes = static_cast<unsigned char*>(malloc(length ? static_cast<size_t>(length) : 1));
    if (!bytes) return nullptr;
    size = static_cast<uint32_t>(f.ReadAt(bytes, static_cast<size_t>(length), 0));
    if (size != static_cast<uint32_t>(length)) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}

}  // namespace

CPakIndexDataForInternal::~CPakIndexDataForInternal() { Clear(); }

bool CPakIndexDataForInternal::SetRootDir(const char* directory) {
    m_rootDir = directory ? directory : "";
    return true;
}

bool CPakIndexDataForInternal::Load(const char* relativePath) {
    Clear();
    char path[kMaxPath];
    std::unique_ptr<zkplat::ReadOnlyFile> f;
    if (FormatPakPath(path, "%s\\%s", m_rootDir.c_str(), relativePath ? relativePath : ""))
        f = zkplat::OpenReadOnly(path);
    if (!f) {
        // path may be unset if formatting failed, so the message joins the parts itself.
        WriteDebugLog("Error: Can't open the index file: %s\\%s", m_rootDir.c_str(),
                      relativePath ? relativePath : "");
        return false;
    }
    uint32_t size = 0;
    unsigned char* bytes = ReadWholeFile(*f, size);
    f.reset();
    bool ok = bytes && Parse(bytes, size);
    free(bytes);
    if (!ok) {
        // Parse may have stopped halfway, so what it entered is dropped and a failed Load leaves
        // the index empty.
        Clear();
        WriteDebugLog("Error: The format of index file is bad: %s", path);
    }
    return ok;
}

// After the 16-byte header each category holds an id and a pak count, and each pak a name, two
// values, a file count and then name and hash pairs. A 42-byte file has room for (42 - 16) / 13 =
// 2 paks, so a header total of 3 is refused.
bool CPakIndexDataForInternal::Parse(const unsigned char* bytes, uint32_t size) {
    // Every read is checked against the bytes really there.
    ByteCursor in(bytes, size);
    uint32_t fileSize = 0, categories = 0, totalPaks = 0;
    if (size < 5 || !in.U32(fileSize) || fileSize != size) return false;
    if (!in.U32(m_formatValue) || !ReadCount(in, categories) || !in.U32(totalPaks)) return false;
    // The pool is sized by the header's total; a total the file cannot hold is a lie.
    if (totalPaks > (size - kHeaderSize) / kMinPakRecord) return false;
    if (totalPaks) {
        m_pool = new (std::nothrow) PakIndexInfo[totalPaks];
        if (!m_pool) return false;
        m_poolSize = totalPaks;
    }
    uint32_t used = 0;
    for (uint32_t c = 0; c < categories; ++c) {
        uint32_t categoryId = 0, paks = 0;
        if (!in.U32(categoryId) || !ReadCount(in, paks)) return false;
        for (uint32_t p = 0; p < paks; ++p) {
            // With a total of 0 there is no pool and m_poolSize is 0, so this also stops the first
            // record. Fewer records than announced are accepted.
            if (used == m_poolSize) return false;  // more pak records than the header said
            PakIndexInfo* info = &m_pool[used++];
            info->categoryId = categoryId;
            const char* pakName = nullptr;
            uint32_t files = 0;
            if (!in.CString(pakName) || !in.U32(info->valueA) || !in.U32(info->valueB) ||
                !ReadCount(in, files))
                return false;
            info->name = pakName;
            for (uint32_t i = 0; i < files; ++i) {
                const char* fileName = nullptr;
                uint32_t hash = 0;
                if (!in.CString(fileName) || !in.U32(hash)) return false;
                AddFile(info, hash, fileName);
            }
            AddPak(info);
        }
    }
    return true;
}

void CPakIndexDataForInternal::AddFile(PakIndexInfo* info, uint32_t hash, const char* name) {
    // The pair goes into the pak's own map first, so a second name under one hash inside
    // one pak is never reported: the pak keeps the later name.
    info->files[hash] = name;
    // m_fileMap still names the previous holder of the hash here. That pak may have been emptied
    // by AddPak, hence the check that it still has a name under the hash.
    auto found = m_fileMap.find(hash);
    if (found != m_fileMap.end()) {
        auto earlier = found->second->files.find(hash);
        if (earlier != found->second->files.end() &&
            !EqualIgnoringAsciiCase(earlier->second.c_str(), name))
            WriteDebugLog("Error: File name hash dup. %s - %s", earlier->second.c_str(), name);
    }
    m_fileMap[hash] = info;
}

// The later pak wins the hash. The earlier one stays in the pool, where m_fileMap may still point
// to it, but without files or name.
void CPakIndexDataForInternal::AddPak(PakIndexInfo* info) {
    uint32_t hash = StoredNameHash(info->name.c_str());
    auto found = m_pakMap.find(hash);
    if (found != m_pakMap.end()) {
        PakIndexInfo* earlier = found->second;
        WriteDebugLog("Error: Pak name hash dup. %s - %s", earlier->name.c_str(),
                      info->name.c_str());
        earlier->files.clear();
        earlier->name = "";
    }
    m_pakMap[hash] = info;
}

// Works on an empty index too, since deleting a null pool does nothing; Load and the destructor
// rely on that.
void CPakIndexDataForInternal::Clear() {
    m_fileMap.clear();
    m_pakMap.clear();
    delete[] m_pool;
    m_pool = nullptr;
    m_poolSize = 0;
}

uint32_t CPakIndexDataForInternal::GetPakCount() {
    return static_cast<uint32_t>(m_pakMap.size());
}

// Infos come out in order of name hash, and largest covers only those stored: with paks of 3 and 7
// files and capacity 1, it is the file count of the one stored.
uint32_t CPakIndexDataForInternal::GetPakInfos(PakIndexInfo** infos, uint32_t capacity,
                                               uint32_t& largest) {
    largest = 0;
    uint32_t stored = 0;
    for (auto it = m_pakMap.begin(); it != m_pakMap.end() && stored < capacity; ++it) {
        infos[stored++] = it->second;
        uint32_t files = GetPakFileCount(it->second);
        if (files > largest) largest = files;
    }
    return stored;
}

const char* CPakIndexDataForInternal::GetPakName(PakIndexInfo* info) {
    return info->name.c_str();
}

uint32_t CPakIndexDataForInternal::GetPakFileCount(PakIndexInfo* info) {
    return static_cast<uint32_t>(info->files.size());
}

// Names come in order of file hash and stop at capacity; the pointers go into the pak's own
// strings.
uint32_t CPakIndexDataForInternal::GetPakFileNames(PakIndexInfo* info, const char** names,
                                                   uint32_t capacity) {
    uint32_t stored = 0;
    for (auto it = info->files.begin(); it != info->files.end() && stored < capacity; ++it)
        names[stored++] = it->second.c_str();
    return stored;
}
