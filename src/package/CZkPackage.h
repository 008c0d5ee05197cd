// The object behind one package: the ".zpi" index and the ".zpd" data file of one base path.
#ifndef ZK_PACKAGE_CZKPACKAGE_H
#define ZK_PACKAGE_CZKPACKAGE_H

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/CUncompBlockInfo.h"
#include "package/CMyBufferManage.h"
#include "package/PackageFormat.h"

class CZkPackage : public IZkPackage {
public:
    CZkPackage();
    ~CZkPackage() override;
    CZkPackage(const CZkPackage&) = delete;
    CZkPackage& operator=(const CZkPackage&) = delete;

    int Release() override;
    bool CheckFile(const char* name, unsigned long* size) override;
    int CreatePackage(const char* name) override;
    int OpenPackage(const char* name, int mode) override;
    int LoadFile(const char* name, void* buffer, unsigned long* size) override;
    int ClosePackage() override;
    int AddPath(const char* path) override;
    int SaveIndex() override;
    int RemoveFile(const char* name) override;
    int CompactStep(unsigned long* progress, char* currentName) override;
    int GetFileCount() override;

    // Block-wise reading for file handles.
    int LocateBlock(const char* name, unsigned long position, CUncompBlockInfo& info);
    int ReadBlock(const char* name, int blockIndex, CUncompBlockInfo& info);
    // The same for a member already found with FindEntry (name is for the error text), so
    // that one read through a handle looks its member up once.
    int LocateBlock(const PackageEntry& entry, unsigned long position, CUncompBlockInfo& info);
    int ReadBlock(const char* name, const PackageEntry& entry, int blockIndex, CUncompBlockInfo& info);

    // Inspection (tools and tests): the member under a name (any case or separator),
    // the free spans, the composed paths, the last error text.
    const PackageEntry* FindEntry(const char* name) const;
    // Each direct child of directory (normalised, "" for the top, no trailing '/') in name
    // order: visit(child, isDirectory, unpacked size of a member); nothing when closed.
    void ListChildren(const std::string& directory,
                      const std::function<void(const std::string&, bool, uint32_t)>& visit) const;
    const std::vector<FreeRecord>& FreeList() const { return m_free; }
    const std::string& IndexPath() const { return m_indexPath; }
    const std::string& DataPath() const { return m_dataPath; }
    const char* LastError() const { return m_lastError; }
    // False when the block buffers could not be allocated.
    bool HasBuffers() const { return m_unpacked && m_packed; }

    // Composes the index and data paths of a package name from the base directories.
    void MakePaths(const char* name);

private:
    using EntryTable = std::map<std::string, std::unique_ptr<PackageEntry>>;

    void ClearPackage();
    bool LoadIndex();
    bool LoadEntries(class CFileHelper& reader);
    int CheckDataHeader();
    bool RecoverInterruptedCompaction();
    int Lookup(const char* name, PackageEntry** entry) const;
    // Reads and inflates one block into the unpacked buffer (lock held by the caller).
    int InflateBlock(const char* name, const BlockRecord& block, uint32_t* length) ZK_REQUIRES(m_cs);
    // The same, but inflating straight into out (room for the block's recorded size) when
    // out is not null; lock held by the caller.
    int InflateInto(const char* name, const BlockRecord& block, unsigned char* out, uint32_t* length)
        ZK_REQUIRES(m_cs);

    bool AddOneFile(const char* path, unsigned long size);
    bool AddDirectory(const char* directory);
    bool WriteBlocks(const char* path, class CFileHelper& source, PackageEntry& entry)
        ZK_REQUIRES(m_cs);
    bool AllocateSpan(unsigned long size);
    bool WriteIndex();
    // Writes a complete index to path; newOffsets (one per block, members in name order)
    // replaces the block offsets and drops the free records when given.
    bool WriteIndexFile(const std::string& path, const std::vector<uint32_t>* newOffsets);
    bool WriteDataHeader(FILE* stream);

    int CompactCopy(PackageEntry& entry);
    int AbandonCompaction(int result);
    int FinishCompaction();

    // m_cs guards the data file's position (every seek and read of m_data once the package
    // is open), the two block buffers and the last error text. The entry table, the free
    // list, the header and the compaction state are read and changed without it: opening,
    // closing, adding, removing and compacting never overlap readers of the same object.
    CMyCs m_cs;
    bool m_modified = false;
    PackageHeader m_header{};
    EntryTable m_entries;
    std::vector<FreeRecord> m_free;
    std::string m_indexPath;
    std::string m_dataPath;
    FILE* m_data = nullptr;
    unsigned char* m_unpacked ZK_PT_GUARDED_BY(m_cs);
    unsigned char* m_packed ZK_PT_GUARDED_BY(m_cs);
    uint32_t m_writePos = 0;
    CMyBufferManage m_pool;
    char m_lastError[1024] ZK_GUARDED_BY(m_cs);
    bool m_nameTooLong = false;  // the last add met a name the length byte cannot hold
    EntryTable::iterator m_compactCursor;
    FILE* m_compactFile = nullptr;
    uint32_t m_compactCounter = 0;
    // New offsets of the blocks copied so far; applied only when the whole copy succeeded.
    std::vector<uint32_t> m_compactOffsets;
};

#endif
