// One data pack file in memory: its name, the path of the last load, the index of its files
// by name, and the files queued for the next save. Reads go through IDataFileLoader.
#ifndef ZK_DATAPACK_CDATAPACK_H
#define ZK_DATAPACK_CDATAPACK_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ZkPackage.h"
#include "common/CMyCs.h"
#include "common/CRefString.h"
#include "common/DestructorSlot.h"
#include "common/HashSlots.h"
#include "common/platform_files.h"
#include "datapack/DFileBuffer.h"
#include "datapack/DataPackFormat.h"
#include "datapack/PackFilePool.h"

class CZkFileHandle;
class FileDescriptorMgr;

class CDataPack : public IDataPack, public IDataFileLoader {
public:
    CDataPack();
    CDataPack(const CDataPack&) = delete;
    CDataPack& operator=(const CDataPack&) = delete;

    // IDataPack, in slot order.
    void Release() override;
    const char* GetName() override;
    void SetName(const char* name) override;
    bool LoadPack(const char* directory) override ZK_EXCLUDES(m_lock);
    void UnloadPack() override ZK_EXCLUDES(m_lock);
    uint32_t GetFileCount() override;
    const char* GetFileName(int index) override;
    IDataFileLoader* GetFileLoader() override;
    bool AddFile(const char* name, const char* sourcePath) override;
    bool RemoveFile(const char* name) override;
    bool SavePack(const char* directory) override;
    ZK_DESTRUCTOR_SLOT_OVERRIDE

    // The pack's own operations; the others call them through the virtual table.
    virtual void ClearFiles();
    virtual DFileInfo* FindFile(const char* name);
    virtual bool CompressFile(DFileBuffer* buffer);
    // The head from the start of the pack file; the table from just after the head.
    virtual bool LoadDPackHead(zkplat::ReadOnlyFile* f);
    virtual bool LoadDFileInfo(zkplat::ReadOnlyFile* f);
    // The pack file (own or pooled) to read by position; null when it cannot be opened.
    virtual zkplat::ReadOnlyFile* OpenPackFile() ZK_REQUIRES(m_lock);
    virtual void ReleasePackFile() ZK_REQUIRES(m_lock);
    // Destroys the registered handles, then unloads. Declared after the pack's own
    // operations: where the interface has no virtual destructor (Windows) its slots come
    // last, and those operations keep the numbers 12 to 18.
    virtual ~CDataPack();

    // The same two loads from a stdio stream's current position; the stream is left just
    // after what they read.
    bool LoadDPackHead(FILE* f);
    bool LoadDFileInfo(FILE* f);

    // IDataFileLoader (declared after the pack's own operations so that their slots
    // follow those of IDataPack).
    bool GetFileSize(const char* name, unsigned long* size) override;
    // False when the named file's size is more than its stored stream could inflate to.
    bool ClaimIsBacked(const char* name);
    bool LoadFile(const char* name, void* buffer, unsigned long bufferSize) override ZK_EXCLUDES(m_lock);

    // Reads and compresses every queued file that has no cached stream yet, as the next
    // SavePack would (DataPackCompressQueued); false at the first that fails.
    bool CompressQueued();
    // A new pack at directory + name of count files from the caller's streams
    // (DataPackSaveStreams).
    ZKPRESULT SaveStreams(const char* directory, unsigned long count, const char** names,
                          const unsigned long* sizes, ZKDPACKFUNC streams, void* context);
    // The room and the stream of one whole file as a save makes it (DataPackStreamCapacity,
    // DataPackCompressFile); any thread.
    static unsigned long StreamCapacity(unsigned long size);
    static ZKPRESULT CompressStream(const void* data, unsigned long size, void* out, unsigned long* outSize);

    // Used by the pak system.
    void SetFileDescriptorMgr(PackFilePool* mgr) { m_fileDescMgr = mgr; }
    void AddOpenHandle(CZkFileHandle* handle) ZK_EXCLUDES(m_lock);
    void RemoveOpenHandle(CZkFileHandle* handle) ZK_EXCLUDES(m_lock);
    // LoadPack for a caller that holds the pack's lock (the pak system, around its record's
    // flags).
    bool LoadPackLocked(const char* directory) ZK_REQUIRES(m_lock);
    // Each direct child of directory ("" for the top, else a name ending in '/'; names
    // compared byte for byte) in name order: visit(child, isDirectory, file size). Reads
    // the table as lookups do.
    void ListChildren(const std::string& directory,
                      const std::function<void(const std::string&, bool, uint32_t)>& visit);
    // The pack's lock: held around opening, binding, unbinding and closing the pack file's
    // stream and around the handle table, and by the pak system around SetName and LoadPack
    // and every use of the flags of the pak record that owns this pack (PakRecord in
    // pak/CPakManager.h).
    CMyCs& Lock() ZK_RETURN_CAPABILITY(m_lock) { return m_lock; }

private:
    // Their locks declare their order against m_lock (common/LockOrder.h).
    friend class CPakManager;
    friend class FileDescriptorMgr;
    // Closes the pack file's stream, own or pooled; the next read opens it again.
    void CloseStream() ZK_EXCLUDES(m_lock);
    void CloseStreamLocked() ZK_REQUIRES(m_lock);
    void UnloadPackLocked() ZK_REQUIRES(m_lock);
    // The table read from start of f on (LoadDFileInfo); m_dataStart and end are where its
    // records end.
    bool LoadTable(zkplat::ReadOnlyFile& f, uint64_t start, uint64_t* end);
    using FileMap = std::map<std::string, DFileInfo*>;
    // The hash-table test for one name.
    struct NameIs {
        const char* name;
        size_t length;
        bool operator()(const FileMap::value_type* item) const {
            return item->first.size() == length && item->first.compare(0, length, name, length) == 0;
        }
    };
    using BufferMap = std::map<std::string, DFileBuffer>;

    // directory, a separator unless it ends in one (or is empty), then name.
    CRefString ComposePath(const char* directory) const;
    void CloseOpenHandles() ZK_EXCLUDES(m_lock);
    // Reads and compresses one queued source file into its cached record.
    bool LoadQueuedSource(DFileBuffer& queued);
    // Fills the working set of a save: the queued files, then the indexed ones.
    bool CollectFiles(BufferMap& work);
    static bool WritePackFile(zkplat::WritableFile& f, BufferMap& work, uint32_t dataSize);

    CRefString m_name;
    CRefString m_path;
    uint32_t m_pathHash = 0;  // key at the descriptor manager; 0 means none
    // The table (m_head, m_dataStart, m_files) changes only while the pack is loaded,
    // unloaded or edited, which no reader overlaps; lookups read it without the lock.
    // m_lock covers opening, binding, unbinding and closing the stream; LoadFile reads the
    // bound stream outside it with a positional read (the binding keeps it open).
    CMyCs m_lock{LockRank::kDataPack};
    FileDesc* m_fileDesc ZK_GUARDED_BY(m_lock) = nullptr;
    // The pack's own file, only without a descriptor manager.
    std::unique_ptr<zkplat::ReadOnlyFile> m_packFile ZK_GUARDED_BY(m_lock);
    DPackHead m_head;
    uint32_t m_dataStart = 0;
    FileMap m_files;
    // The records of m_files by name, so that a lookup costs the same in a pack of any size
    // (the map keeps the names in order for GetFileName and saves).
    HashSlots<const FileMap::value_type*> m_byName;
    // keyed by the handle's address
    std::map<uintptr_t, CZkFileHandle*> m_openHandles ZK_GUARDED_BY(m_lock);
    BufferMap* m_pendingFiles = nullptr;
    PackFilePool* m_fileDescMgr = nullptr;
};

#endif
