// The sibling library: the file API of ZkPackage for archives of the format in WdfFormat.h.
// Every exported function is a thin wrapper over the store below, so that no exported
// function calls another by its exported name (a host may have a library of the same names
// loaded already).
//
// Test builds may define ZKWDF_OMIT_TELL, ZKWDF_OMIT_INIT or ZKWDF_LONG_SEEK to make a
// sibling that lacks ZkFTell, lacks ZkPackagesInit, or offers only the seek taking a long.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZkPackage.h"
#include "WdfArchive.h"
#include "WdfFormat.h"

namespace {

using zkwdf::NormalName;
using zkwdf::WdfArchive;
using zkwdf::WdfMember;

// One open member: its bytes, read whole at open, and a stdio-like position.
struct WdfFile {
    std::vector<unsigned char> bytes;
    uint64_t position = 0;
};

class Store {
public:
    void Init(const char* dir1, const char* dir2) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_dir1 = dir1 ? dir1 : "";
        m_dir2 = dir2 ? dir2 : "";
        ++m_initCalls;
    }

    // Archive names are looked for under the second, then the first base directory, then
    // as given.
    ZKPRESULT OpenArchive(const char* name) {
        if (!name || !*name) return ZKPRESULT_INVALIDARG;
        std::lock_guard<std::mutex> hold(m_lock);
        std::string key = NormalName(name);
        for (const auto& a : m_archives)
            if (a.first == key) return ZKPRESULT_OK;
        int result = ZKPRESULT_OPENFAILED;
        for (const std::string& path : {m_dir2 + "/" + name, m_dir1 + "/" + name, std::string(name)}) {
            auto archive = std::make_unique<WdfArchive>();
            result = archive->Load(path);
            if (result == ZKPRESULT_OK) {
                m_archives.emplace_back(key, std::move(archive));
                break;
            }
            if (result != ZKPRESULT_OPENFAILED) break;  // found but damaged
        }
        return static_cast<ZKPRESULT>(result);
    }

    // Open files keep their bytes, so closing an archive leaves them readable.
    void CloseArchive(const char* name) {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string key = name ? NormalName(name) : std::string();
        for (auto it = m_archives.begin(); it != m_archives.end();) {
            if (!name || it->first == key)
                it = m_archives.erase(it);
            else
                ++it;
        }
    }

    bool Check(const char* name, FILETYPE kind) {
        if (kind != FILETYPE_ANY && kind != FILETYPE_PACKED) return false;  // no loose files here
        std::lock_guard<std::mutex> hold(m_lock);
        return Find(name).first != nullptr;
    }

    ZKPRESULT Dump(const char* name, void*& buffer, unsigned long& size) {
        std::vector<unsigned char> bytes;
        ZKPRESULT result = ReadMember(name, bytes);
        if (result != ZKPRESULT_OK) return result;
        void* block = malloc(bytes.empty() ? 1 : bytes.size());
        if (!block) return ZKPRESULT_NOMEMORY;
        if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
        std::lock_guard<std::mutex> hold(m_lock);
        m_blocks.insert(block);
        buffer = block;
        size = static_cast<unsigned long>(bytes.size());
        return ZKPRESULT_OK;
    }

    ZKPRESULT Undump(void* buffer) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (buffer && m_blocks.erase(buffer)) free(buffer);
        return ZKPRESULT_OK;
    }

    ZKPRESULT Open(const char* name, void*& handle) {
        auto file = std::make_unique<WdfFile>();
        ZKPRESULT result = ReadMember(name, file->bytes);
        if (result != ZKPRESULT_OK) return result;
        std::lock_guard<std::mutex> hold(m_lock);
        handle = file.get();
        m_files.insert(file.release());
        return ZKPRESULT_OK;
    }

    ZKPRESULT Close(void* handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        if (!file) return ZKPRESULT_NOTOPEN;
        m_files.erase(file);
        delete file;
        return ZKPRESULT_OK;
    }

    // Like fread: whole items, the end of the file cutting the request short.
    int Read(void* buffer, unsigned long size, unsigned long count, void* handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        if (!file || !buffer) return -1;
        if (size == 0 || count == 0) return 0;
        uint64_t wanted = static_cast<uint64_t>(size) * count;
        uint64_t left = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
        uint64_t n = wanted < left ? wanted : left;
        if (n) memcpy(buffer, file->bytes.data() + file->position, n);
        file->position += n;
        return static_cast<int>(n / size);
    }

    // Like fseek: any position from 0 up, also past the end.
    bool Seek(void* handle, long long offset, int origin) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        if (!file) return false;
        long long base = origin == ZKSEEKMODE_SET   ? 0
                         : origin == ZKSEEKMODE_CUR ? static_cast<long long>(file->position)
                         : origin == ZKSEEKMODE_END ? static_cast<long long>(file->bytes.size())
                                                    : -1;
        if (base < 0 || base + offset < 0) return false;
        file->position = static_cast<uint64_t>(base + offset);
        return true;
    }

    unsigned long Tell(void* handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        return file ? static_cast<unsigned long>(file->position) : static_cast<unsigned long>(-1);
    }

    bool IsEof(void* handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        return file && file->position >= file->bytes.size();
    }

    unsigned long GetLen(void* handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        WdfFile* file = Known(handle);
        return file ? static_cast<unsigned long>(file->bytes.size()) : static_cast<unsigned long>(-1);
    }

    unsigned long Version() {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_versionCalls;
        return kVersion;
    }

    long Counter(const char* what) {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string w = what ? what : "";
        if (w == "initCalls") return m_initCalls;
        if (w == "versionCalls") return m_versionCalls;
        if (w == "liveBlocks") return static_cast<long>(m_blocks.size());
        if (w == "openFiles") return static_cast<long>(m_files.size());
        if (w == "archives") return static_cast<long>(m_archives.size());
        return -1;
    }

    ~Store() {
        for (WdfFile* f : m_files) delete f;
        for (void* b : m_blocks) free(b);
    }

private:
    static constexpr unsigned long kVersion = 1;

    WdfFile* Known(void* handle) {
        auto it = m_files.find(static_cast<WdfFile*>(handle));
        return it == m_files.end() ? nullptr : *it;
    }

    // The first open archive (in opening order) that holds the name; lock held.
    std::pair<const WdfArchive*, const WdfMember*> Find(const char* name) {
        if (!name || !*name || strlen(name) > zkwdf::kMaxNameLength) return {nullptr, nullptr};
        std::string key = NormalName(name);
        for (const auto& a : m_archives)
            if (const WdfMember* m = a.second->Find(key)) return {a.second.get(), m};
        return {nullptr, nullptr};
    }

    ZKPRESULT ReadMember(const char* name, std::vector<unsigned char>& out) {
        if (!name || !*name) return ZKPRESULT_INVALIDARG;
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = Find(name);
        if (!found.first) return ZKPRESULT_NOTFOUND;
        return found.first->Read(*found.second, out) ? ZKPRESULT_OK : ZKPRESULT_READFAILED;
    }

    std::mutex m_lock;
    std::string m_dir1, m_dir2;
    std::vector<std::pair<std::string, std::unique_ptr<WdfArchive>>> m_archives;
    std::set<WdfFile*> m_files;
    std::set<void*> m_blocks;
    long m_initCalls = 0;
    long m_versionCalls = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

#ifndef ZKWDF_OMIT_INIT
ZKPRESULT ZkPackagesInit(const char* dir1, const char* dir2) {
    TheStore().Init(dir1, dir2);
    return ZKPRESULT_OK;
}
#endif
ZKPRESULT ZkPackagesOpen(const char* name) { return TheStore().OpenArchive(name); }
void ZkPackagesClose(const char* name) { TheStore().CloseArchive(name); }
bool ZkFCheck(const char* name, FILETYPE kind) { return TheStore().Check(name, kind); }
ZKPRESULT ZkFDump(const char* name, void*& buffer, unsigned long& size) {
    return TheStore().Dump(name, buffer, size);
}
ZKPRESULT ZkFUndump(void* buffer) { return TheStore().Undump(buffer); }
ZKPRESULT ZkFOpen(const char* name, void*& handle) { return TheStore().Open(name, handle); }
ZKPRESULT ZkFClose(void* handle) { return TheStore().Close(handle); }
int ZKFRead(void* buffer, unsigned long size, unsigned long count, void* handle) {
    return TheStore().Read(buffer, size, count, handle);
}
#ifdef ZKWDF_LONG_SEEK
ZKPACKAGE_API bool ZkFSeek(void* handle, long offset, ZKSEEKMODE origin);
bool ZkFSeek(void* handle, long offset, ZKSEEKMODE origin) {
    return TheStore().Seek(handle, offset, origin);
}
#else
bool ZkFSeek(void* handle, int offset, ZKSEEKMODE origin) {
    return TheStore().Seek(handle, offset, origin);
}
#endif
#ifndef ZKWDF_OMIT_TELL
unsigned long ZkFTell(void* handle) { return TheStore().Tell(handle); }
#endif
bool ZkFIsEof(void* handle) { return TheStore().IsEof(handle); }
unsigned long ZkFGetLen(void* handle) { return TheStore().GetLen(handle); }
unsigned long ZkFGetVersion() { return TheStore().Version(); }

// Counters for hosts that check their use of the library: "initCalls", "versionCalls",
// "liveBlocks" (dumped blocks not yet given back), "openFiles", "archives"; -1 otherwise.
extern "C" ZKPACKAGE_API long ZkWdfCounter(const char* what) { return TheStore().Counter(what); }
