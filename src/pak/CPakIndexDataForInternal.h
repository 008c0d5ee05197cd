// The category index "PXCategroy\\pak_index.dat": every pak the game can have and the names
// of the files each pak holds. Lives only while the pak system is being set up.
#ifndef ZK_PAK_CPAKINDEXDATAFORINTERNAL_H
#define ZK_PAK_CPAKINDEXDATAFORINTERNAL_H

#include <cstdint>
#include <map>

#include "ZkPackage.h"
#include "common/CRefString.h"
#include "pak/PakIndexInfo.h"

class CPakIndexDataForInternal : public IPakIndexSource {
public:
    CPakIndexDataForInternal() = default;
    CPakIndexDataForInternal(const CPakIndexDataForInternal&) = delete;
    CPakIndexDataForInternal& operator=(const CPakIndexDataForInternal&) = delete;
    ~CPakIndexDataForInternal() override;

    bool SetRootDir(const char* directory);
    // Reads root directory + '\\' + relativePath; false (with a log line) when the file is
    // missing or damaged.
    bool Load(const char* relativePath);
    // Destroys every pak info and empties both maps; handed-out names become invalid.
    void Clear();

    uint32_t GetPakCount() override;
    uint32_t GetPakInfos(PakIndexInfo** infos, uint32_t capacity, uint32_t& largest) override;
    const char* GetPakName(PakIndexInfo* info) override;
    uint32_t GetPakFileCount(PakIndexInfo* info) override;
    uint32_t GetPakFileNames(PakIndexInfo* info, const char** names, uint32_t capacity) override;

private:
    bool Parse(const unsigned char* bytes, uint32_t size);
    void AddFile(PakIndexInfo* info, uint32_t hash, const char* name);
    void AddPak(PakIndexInfo* info);

    uint32_t m_formatValue = 0;
    std::map<uint32_t, PakIndexInfo*> m_fileMap;  // file-name hash -> pak holding the file
    std::map<uint32_t, PakIndexInfo*> m_pakMap;   // StoredNameHash(pak name) -> pak
    CRefString m_rootDir;
    PakIndexInfo* m_pool = nullptr;  // one block for all pak infos, sized by the header
    uint32_t m_poolSize = 0;
};

#endif
