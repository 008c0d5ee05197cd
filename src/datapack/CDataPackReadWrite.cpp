// Moving file contents: reading one packed file whole, queueing and removing files, and
// writing a complete new pack.

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Codec.h"
#include "common/NameHash.h"
#include "common/platform.h"
#include "datapack/CDataPack.h"

bool CDataPack::GetFileSize(const char* name, unsigned long* size) {
    DFileInfo* info = FindFile(name);
    if (!info) return false;
    if (size) *size = info->size;
    return true;
}

bool CDataPack::ClaimIsBacked(const char* name) {
    DFileInfo* info = FindFile(name);
    return info && DFileClaimIsBacked(*info, m_head.dataSize);
}

bool CDataPack::LoadFile(const char* name, void* buffer, unsigned long bufferSize) {
    DFileInfo* info = FindFile(name);
    if (!info || bufferSize < info->size) return false;
    if (info->size == 0) return true;
    // The stream must lie inside the data area whose length the load has checked.
    if (!buffer || info->offset > m_head.dataSize ||
        info->packedSize > m_head.dataSize - info->offset)
        return false;
    unsigned char* packed =
        static_cast<unsigned char*>(malloc(info->packedSize ? info->packedSize : 1));
    if (!packed) return false;
    // The lock covers only binding and unbinding the stream (a bound stream stays open): the
    // read is positional, so threads read one pack at once.
    // Each read unbinds the descriptor it bound: another read may have bound a newer one of
    // the pack's path (after an unload closed the stream this one holds) in between.
    zkplat::ReadOnlyFile* f = nullptr;
    FileDesc* bound = nullptr;
    {
        CMyLock hold(m_lock);
        f = OpenPackFile();
        bound = m_fileDesc;
    }
    if (!f) {
        free(packed);
        return false;
    }
    size_t got = f->ReadAt(packed, info->packedSize, static_cast<uint64_t>(m_dataStart) + info->offset);
    {
        CMyLock hold(m_lock);
        m_fileDesc = bound;
        ReleasePackFile();
    }
    bool ok = false;
    if (got == info->packedSize) {
        // The whole buffer is offered, so a stream longer than size is caught by the length
        // test below, and one longer than the buffer stops zlib at its end.
        size_t length = bufferSize;
        int rc = zkcodec::Inflate(buffer, &length, packed, info->packedSize);
        ok = rc == zkcodec::kOk && length == info->size;
    }
    free(packed);
    return ok;
}

bool CDataPack::CompressFile(DFileBuffer* buffer) {
    if (!buffer || (!buffer->data && buffer->size != 0)) return false;
    uint32_t capacity = DPackCompressCapacity(buffer->size);
    unsigned char* out = static_cast<unsigned char*>(malloc(capacity ? capacity : 1));
    if (!out) return false;
    size_t length = capacity;
    if (zkcodec::Compress(out, &length, buffer->data, buffer->size, kDPackCompressLevel) != zkcodec::kOk) {
        free(out);
        return false;
    }
    buffer->packedSize = static_cast<uint32_t>(length);
    if (buffer->ownsData)
        free(buffer->data);
    else
        buffer->ownsData = true;
    buffer->data = out;
    return true;
}

bool CDataPack::AddFile(const char* name, const char* sourcePath) {
    // The name length is one byte on disk.
    if (!name || !sourcePath || strnlen(name, kMaxDPackNameLength + 1) > kMaxDPackNameLength)
        return false;
    if (FindFile(name)) return false;
    if (!zkplat::OpenReadOnly(sourcePath)) return false;
    if (!m_pendingFiles) m_pendingFiles = new BufferMap;
    auto added = m_pendingFiles->try_emplace(name);
    if (!added.second) return false;
    added.first->second.path = sourcePath;
    return true;
}

bool CDataPack::RemoveFile(const char* name) {
    if (!name) return false;
    if (DFileInfo* indexed = FindFile(name)) {
        size_t length = strlen(name);
        m_byName.Erase(NameHash(name, length), NameIs{name, length});
        m_files.erase(name);
        delete indexed;
        return true;
    }
    return m_pendingFiles && m_pendingFiles->erase(name) != 0;
}

bool CDataPack::LoadQueuedSource(DFileBuffer& queued) {
    std::unique_ptr<zkplat::ReadOnlyFile> source = zkplat::OpenReadOnly(queued.path.c_str());
    if (!source) return false;
    int64_t end = source->Length();
    if (end < 0 || static_cast<uint64_t>(end) > UINT32_MAX) return false;
    queued.FreeData();
    queued.size = static_cast<uint32_t>(end);
    queued.packedSize = 0;
    if (queued.size == 0) return true;
    queued.data = static_cast<unsigned char*>(malloc(queued.size));
    size_t got = queued.data ? source->ReadAt(queued.data, queued.size, 0) : 0;
    source.reset();
    // Without data the next save starts again from the source file.
    if (got != queued.size || !CompressFile(&queued)) {
        queued.FreeData();
        return false;
    }
    return true;
}

bool CDataPack::CompressQueued() {
    if (!m_pendingFiles) return true;
    for (auto& entry : *m_pendingFiles)
        if (!entry.second.data && !LoadQueuedSource(entry.second)) return false;
    return true;
}

bool CDataPack::CollectFiles(BufferMap& work) {
    if (m_pendingFiles) {
        for (auto& entry : *m_pendingFiles) {
            DFileBuffer& queued = entry.second;
            DFileBuffer& e = work[entry.first];
            e.path = entry.first;
            if (!queued.data && !LoadQueuedSource(queued)) return false;
            if (queued.data) {  // the cached stream is lent, not copied
                e.size = queued.size;
                e.packedSize = queued.packedSize;
                e.data = queued.data;
                e.ownsData = false;
            }
        }
    }
    for (auto& entry : m_files) {
        DFileBuffer& e = work[entry.first];
        e.FreeData();
        e.path = entry.first;
        e.size = entry.second->size;
        e.packedSize = 0;
        e.offset = 0;
        if (e.size == 0) continue;
        if (!DFileClaimIsBacked(*entry.second, m_head.dataSize)) return false;
        e.data = static_cast<unsigned char*>(malloc(e.size));
        if (!e.data || !GetFileLoader()->LoadFile(entry.first.c_str(), e.data, e.size))
            return false;
    }
    return true;
}

bool CDataPack::WritePackFile(zkplat::WritableFile& f, BufferMap& work, uint32_t dataSize) {
    DPackHead head = MakeDPackHead(dataSize, static_cast<uint32_t>(work.size()));
    if (!WriteDPackHead(f, head) || !f.Flush()) return false;
    for (auto& entry : work) {
        const DFileBuffer& e = entry.second;
        if (!WriteDPackRecord(f, e.path.data(), static_cast<uint32_t>(e.path.size()), e) || !f.Flush())
            return false;
    }
    for (auto& entry : work) {
        const DFileBuffer& e = entry.second;
        if (e.size == 0) continue;
        if (!f.Append(e.data, e.packedSize) || !f.Flush()) return false;
    }
    return true;
}

bool CDataPack::SavePack(const char* directory) {
    std::string target = ComposePath(directory).c_str();
    BufferMap work;
    if (!CollectFiles(work)) return false;
    uint32_t sum = 0;
    for (auto& entry : work) {
        DFileBuffer& e = entry.second;
        if (e.size == 0) continue;
        if (e.packedSize == 0 && !CompressFile(&e)) return false;
        if (e.packedSize > UINT32_MAX - sum) return false;  // positions are 32-bit
        e.offset = sum;
        sum += e.packedSize;
    }
    // Written beside the target and moved over it only when complete, so a failed save
    // never leaves a half-written pack in place of a good one; synced before the move, and
    // the move is on the disk before the save reports success.
    std::string temporary = target + ".tmp";
    std::unique_ptr<zkplat::WritableFile> f = zkplat::OpenWritable(temporary.c_str(), zkplat::WriteMode::kCreate);
    if (!f) return false;
    bool ok = WritePackFile(*f, work, sum) && f->Sync();
    if (!f->Close()) ok = false;
    // Windows refuses to rename over a file that a stream holds open. A pack saved over its
    // own file lets go of its stream first, so that the complete pack replaces the old one
    // in one step.
    if (ok && target == m_path.c_str()) CloseStream();
    bool moved = ok && zkplat::RenameOver(temporary.c_str(), target.c_str());
    if (moved) return zkplat::SyncParentDirectory(target.c_str());
    zkplat::RemoveFile(temporary.c_str());
    if (!ok) return false;
    // Another pack holds the target open: the complete pack is written into it.
    f = zkplat::OpenWritable(target.c_str(), zkplat::WriteMode::kCreate);
    if (!f) return false;
    ok = WritePackFile(*f, work, sum) && f->Sync();
    if (!f->Close()) ok = false;
    return ok;
}
