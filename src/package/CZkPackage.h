// The object behind one package: the ".zpi" index and the ".zpd" data file of one base path.
#ifndef ZK_PACKAGE_CZKPACKAGE_H
#define ZK_PACKAGE_CZKPACKAGE_H

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/CUncompBlockInfo.h"
#include "common/DestructorSlot.h"
#include "common/platform_files.h"
#include "package/CMyBufferManage.h"
#include "package/MemberIndex.h"
#include "package/PackageFormat.h"
#include "package/PackageIndexParser.h"
#include "package/PackageSpace.h"

// One direct child of a directory of member names: a member, or a directory that holds
// members (a name can be both).
struct PackageChild {
    std::string name;  // the child's own name, without its directory
    bool isDirectory;
    uint32_t size;     // a member's unpacked size; 0 for a directory
};

class CZkPackage : public IZkPackage {
public:
    CZkPackage();
    // Virtual here: on Windows the interface's last slot is MSVC's deleting destructor.
    virtual ~CZkPackage();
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
    int RemoveFile(const char* name) override ZK_EXCLUDES(m_cs);
    int CompactStep(unsigned long* progress, char* currentName) override;
    // One step of a compaction that keeps the members' order in the data file
    // (ZkPackageCompactStepInDataOrder).
    int CompactStepInDataOrder(unsigned long* progress, char* currentName);
    int GetFileCount() override;
    ZK_DESTRUCTOR_SLOT_OVERRIDE

    // Block-wise reading for file handles.
    int LocateBlock(const char* name, unsigned long position, CUncompBlockInfo& info);
    int ReadBlock(const char* name, int blockIndex, CUncompBlockInfo& info);
    // The same for a member already found with FindEntry (name is for the error text), so
    // that one read through a handle looks its member up once.
    int LocateBlock(const PackageEntry& entry, unsigned long position, CUncompBlockInfo& info);
    int ReadBlock(const char* name, const PackageEntry& entry, int blockIndex, CUncompBlockInfo& info)
        ZK_EXCLUDES(m_cs);

    // Inspection (tools and tests): the member under a name (any case or separator),
    // the free spans, the composed paths, the last error text.
    const PackageEntry* FindEntry(const char* name) const;
    const std::vector<FreeRecord>& FreeList() const { return m_free; }
    const std::string& IndexPath() const { return m_indexPath; }
    const std::string& DataPath() const { return m_dataPath; }
    const char* LastError() const { return m_lastError; }
    // False when the stored bytes of the member's blocks (each byte once) could not inflate
    // to its size, so that it is refused before memory for it is taken.
    bool ClaimIsBacked(const PackageEntry& entry) ZK_EXCLUDES(m_cs);
    // False when the block buffers could not be allocated.
    bool HasBuffers() const { return m_unpacked && m_packed; }

    // The direct children of a directory of member names (any case or separator, with or
    // without a final '/'; "" for the top), each once, in the order of the members' names
    // (a directory sorts as its name followed by '/'). Only listable names count (see
    // IsListablePath: a damaged index may store names no lookup answers by). The walk seeks
    // past every subdirectory, so its cost grows with the children, not with the members
    // below them or elsewhere. ZKPRESULT_INVALIDARG for a null or too long directory,
    // ZKPRESULT_NOTOPEN when closed.
    int ListChildren(const char* directory, std::vector<PackageChild>& children) const;
    // The member index itself (ordered walks, lookups by a hash computed once).
    const MemberIndex& Members() const { return m_members; }

    // Adds the file at path as the member name (ZkPackageAddFileAs).
    int AddFileAs(const char* path, const char* name);
    // Adds the member name from blocks compressed by the caller (ZkPackageAddBlocksAs).
    int AddBlocksAs(const char* name, unsigned long size, ZKBLOCKFUNC blocks, void* context) ZK_EXCLUDES(m_cs);
    // One block compressed as the package stores it (ZkPackageCompressBlock); any thread.
    int CompressBlock(const void* data, unsigned long size, void* out, unsigned long* outSize) const;

    // Composes the index and data paths of a package name from the base directories.
    void MakePaths(const char* name);
    // The first 32 bytes of the header written to a stdio stream at its position; false when
    // the package is closed or not all 32 were written. The package's own files are written
    // through the overload for a file object.
    bool WriteDataHeader(FILE* stream) ZK_EXCLUDES(m_cs);

private:
    void ClearPackage() ZK_EXCLUDES(m_cs);
    // Loads the index at path into the (cleared) object; parsed (when given) receives what
    // the parser found beside the records.
    bool LoadIndex(const std::string& path, IndexParse* parsed = nullptr);
    ZKPRESULT CheckDataHeader();
    bool CheckSpace(int mode);
    uint64_t DataLength();
    std::vector<FileExtent> LiveExtents() const;
    bool RecoverInterruptedCompaction(int mode, std::string* indexPath);
    bool DescribesWholeData(const std::string& indexPath, BlockOrder order);
    ZKPRESULT Lookup(const char* name, PackageEntry** entry) const;
    // The block reader: one block of a member into out (room for the block's recorded
    // size), its stored bytes read into a scratch buffer of the calling thread and inflated
    // from there, so that threads read one package at once.
    int ReadBlockInto(const char* name, const BlockRecord& block, unsigned char* out)
        ZK_EXCLUDES(m_cs);
    // The same through the package's own buffer, for a caller that holds m_cs.
    int ReadBlockIntoLocked(const char* name, const BlockRecord& block, unsigned char* out)
        ZK_REQUIRES(m_cs);
    // The stored bytes of a block into packed (room for its stored size), read at the
    // block's offset without the data file's position.
    int ReadStored(const BlockRecord& block, unsigned char* packed);
    // The one inflation of a block's stored bytes into out (room for its recorded size); a
    // stream that does not inflate to exactly that size fails. Only here is the last error
    // text written (under m_cs, which InflateStored takes for a failure).
    int InflateStored(const char* name, const BlockRecord& block, const unsigned char* packed,
                      unsigned char* out) ZK_EXCLUDES(m_cs);
    int InflateStoredLocked(const char* name, const BlockRecord& block,
                            const unsigned char* packed, unsigned char* out) ZK_REQUIRES(m_cs);

    // The steps of AddPath, each with its reason for failing: a name the length byte cannot
    // hold is ZKPRESULT_INVALIDARG, any other failure ZKPRESULT_COMPRESSFAILED.
    ZKPRESULT AddOneFile(const char* path, unsigned long size);
    // AddOneFile with the member named apart from the file it is read from.
    ZKPRESULT AddMember(const char* source, const char* member, unsigned long size) ZK_EXCLUDES(m_cs);
    ZKPRESULT AddDirectory(const char* directory);
    // Where the blocks of a member being added come from: read from source and compressed
    // here, or (source null) handed over compressed by the caller's callback.
    struct BlockFeed {
        class CFileHelper* source;
        ZKBLOCKFUNC blocks;
        void* context;
    };
    // The one writer of members: the entry of member (checked, not yet normalised) with
    // size bytes taken from feed, its blocks in spans, the index entry, the cut-back when it
    // fails. what names the member's origin in error texts.
    ZKPRESULT StoreMember(const char* what, const char* member, unsigned long size, const BlockFeed& feed)
        ZK_REQUIRES(m_cs);
    ZKPRESULT WriteBlocks(const char* what, const BlockFeed& feed, PackageEntry& entry)
        ZK_REQUIRES(m_cs);
    // Chooses where in the data file a block of size bytes goes (m_writePos); false (no span
    // changed) when the file is read-only or the block would end past kMaxDataFileSize (full).
    bool AllocateSpan(unsigned long size, bool* full) ZK_REQUIRES(m_cs);
    bool WriteIndex();
    // Writes a complete index to path; newOffsets (one per block, members in name order)
    // replaces the block offsets and drops the free records when given.
    bool WriteIndexFile(const std::string& path, const std::vector<uint32_t>* newOffsets);
    // The same appended to a file object.
    bool WriteDataHeader(zkplat::WritableFile& file) ZK_EXCLUDES(m_cs);
    // Opens the data file for changes as m_data (and m_writer); false when it cannot.
    bool OpenDataForChanges(zkplat::WriteMode mode);

    // Copies the entry's blocks to the end of the compaction file, their new offsets into
    // offsets (room for entry.blockCount).
    ZKPRESULT CompactCopy(const PackageEntry& entry, uint32_t* offsets) ZK_EXCLUDES(m_cs);
    // Opens the compaction file (a first step); inDataOrder: the members follow the data file.
    int BeginCompaction(bool inDataOrder);
    // Copies the next member of the order, or finishes the compaction after the last.
    int CompactNextMember(unsigned long* progress, char* currentName);
    // RemoveFile of a name already normalised, for a caller that holds m_cs.
    int RemoveFileLocked(const char* normal) ZK_REQUIRES(m_cs);
    ZKPRESULT AbandonCompaction(ZKPRESULT result);
    ZKPRESULT FinishCompaction();

    // m_cs guards the data file's writes (every write of m_writer once the package
    // is open), the two block buffers and the last error text. Stored bytes are read with
    // positional reads, which use no position, so readers take it only to write the error
    // text or when no scratch buffer could be had. It does not guard the member table, the
    // free list, the header or the compaction state: lookups run without it, which holds
    // because opening, closing, adding, removing and compacting never overlap readers of the
    // same object (adding and removing take it for their use of the data file).
    CMyCs m_cs{LockRank::kPackage};
    bool m_modified = false;
    PackageHeader m_header{};
    MemberIndex m_members;
    std::vector<FreeRecord> m_free;
    std::string m_indexPath;
    std::string m_dataPath;
    std::unique_ptr<zkplat::ReadOnlyFile> m_data;  // the data file; null while closed
    // m_data itself when it was opened for changes; null when read-only, where no block can
    // be written.
    zkplat::WritableFile* m_writer = nullptr;
    bool m_dataUnsynced = false;  // bytes written to m_data since its last sync
    // The index that describes the data file is the one waiting as "<index>.NEW": a final
    // step or an open could not put it in place. A save puts it there.
    bool m_followsWaiting = false;
    unsigned char* m_unpacked ZK_PT_GUARDED_BY(m_cs);
    unsigned char* m_packed ZK_PT_GUARDED_BY(m_cs);
    uint32_t m_writePos ZK_GUARDED_BY(m_cs) = 0;  // where AllocateSpan put the next block
    CMyBufferManage m_pool;
    char m_lastError[1024] ZK_GUARDED_BY(m_cs);
    // Grows with every change to the members; a compaction that sees it move gives up.
    uint64_t m_changes = 0;
    // The state of a step-by-step compaction, set back by ResetCompaction alone.
    struct Compaction {
        // Name of the member copied last: each step seeks past it, which stays right
        // whatever the index did in between.
        std::string cursor;
        std::unique_ptr<zkplat::WritableFile> file;  // "<data path>.NEW", null outside a compaction
        uint32_t counter = 0;  // members copied so far
        uint64_t changes = 0;  // m_changes when the compaction began
        // Members in the order of their first block in the data file, each with the place of
        // its first block among all blocks in name order (where its offsets go); empty when
        // the members are copied in name order.
        bool inDataOrder = false;
        std::vector<std::pair<std::string, size_t>> plan;
        // New offsets of the blocks (in name order) copied so far; applied only when the whole
        // copy succeeded.
        std::vector<uint32_t> offsets;
    };
    // Closes the compaction file if open and empties the rest.
    void ResetCompaction();
    Compaction m_compact;
};

#endif
