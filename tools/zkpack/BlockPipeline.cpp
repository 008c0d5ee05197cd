#include "BlockPipeline.h"

#include <cerrno>

#include "package/PackageFormat.h"

BlockPipeline::BlockPipeline(IZkPackage& package, const std::vector<SourceFile>& files, unsigned workers)
    : m_package(package),
      m_files(files),
      m_window(workers + 2),
      m_reads(files.size()),
      m_begun(files.size(), 0),
      m_ended(files.size(), 0) {
    for (unsigned w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
}

BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_space.notify_all();
    m_ready.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

void BlockPipeline::Work() {
    std::vector<unsigned char> raw(ZKPACKAGE_BLOCK_SIZE);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        uint32_t slice = 0;
        Item* item = TakeNext(lock, raw, &slice);
        if (!item) return;
        bool ok = item->ok;
        std::vector<unsigned char> stored;
        if (!m_spare.empty()) {
            stored.swap(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        unsigned long size = 0;
        if (ok) {
            stored.resize(ZKPACKAGE_STORED_CAPACITY);
            size = ZKPACKAGE_STORED_CAPACITY;
            ok = ZkPackageCompressBlock(&m_package, raw.data(), slice, stored.data(), &size) == ZKPRESULT_OK;
        }
        zkplat::FileStatus after{};
        bool afterKnown = false;
        if (item->endsFile) {
            item->close.reset();
            afterKnown = zkplat::StatPath(m_files[item->file].path.c_str(), true, &after);
        }
        lock.lock();
        item->stored.swap(stored);
        item->storedSize = size;
        item->ok = ok;
        item->done = true;
        if (item->endsFile) {
            m_reads[item->file].after = after;
            m_reads[item->file].afterKnown = afterKnown;
            m_ended[item->file] = 1;
        }
        m_ready.notify_one();
    }
}

// Ends the reading of the current file: its state after, and on to the next.
void BlockPipeline::EndFile(std::unique_lock<std::mutex>&) {
    FileRead& read = m_reads[m_file];
    m_source.reset();
    read.afterKnown = zkplat::StatPath(m_files[m_file].path.c_str(), true, &read.after);
    m_ended[m_file] = 1;
    ++m_file;
    m_block = 0;
    m_ready.notify_one();
}

void BlockPipeline::HandOver(Item& item) {
    item.endsFile = true;
    item.close = std::move(m_source);
    ++m_file;
    m_block = 0;
}

BlockPipeline::Item* BlockPipeline::TakeNext(std::unique_lock<std::mutex>& lock, std::vector<unsigned char>& raw,
                                             uint32_t* slice) {
    for (;;) {
        if (m_stop || m_file >= m_files.size()) return nullptr;
        if (m_items.size() >= m_window) {
            m_space.wait(lock);
            continue;
        }
        FileRead& read = m_reads[m_file];
        const char* path = m_files[m_file].path.c_str();
        if (!m_begun[m_file]) {
            m_begun[m_file] = 1;
            read.present = zkplat::StatPath(path, true, &read.before) &&
                           read.before.kind == zkplat::FileKind::kRegular;
            m_ready.notify_one();
            if (!read.present) {
                EndFile(lock);
                continue;
            }
            read.size = read.before.size;
            errno = 0;
            if (read.size <= kMaxMemberSize) m_source = zkplat::OpenReadOnly(path);
            if (!m_source) {
                // Too large: the writer refuses it by its size.
                read.failed = read.size <= kMaxMemberSize;
                read.error = errno;
                EndFile(lock);
                continue;
            }
            m_blocks = static_cast<int>((read.size + kBlockSize - 1) / kBlockSize);
        }
        if (m_block >= m_blocks) {
            EndFile(lock);
            continue;
        }
        uint64_t offset = static_cast<uint64_t>(m_block) * kBlockSize;
        *slice = static_cast<uint32_t>(read.size - offset < kBlockSize ? read.size - offset : kBlockSize);
        m_items.push_back(std::unique_ptr<Item>(new Item(m_file, m_block)));
        Item* item = m_items.back().get();
        errno = 0;
        item->ok = m_source->ReadAt(raw.data(), *slice, offset) == *slice;
        if (!item->ok) {
            // A file shorter than its size when its reading began: the add fails.
            read.failed = true;
            read.error = errno;
            HandOver(*item);
        } else if (++m_block == m_blocks) {
            HandOver(*item);
        }
        return item;
    }
}

FileRead BlockPipeline::Begin(size_t i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [&] { return m_begun[i] != 0; });
    return m_reads[i];
}

void BlockPipeline::Release() {
    if (!m_holding) return;
    m_holding = false;
    m_spare.push_back(std::move(m_items.front()->stored));
    m_items.pop_front();
    m_space.notify_one();
}

bool BlockPipeline::Block(size_t i, int k, const void** stored, unsigned long* size) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Release();
    // The blocks of file i are taken in order; one it failed to read is the last.
    m_ready.wait(lock, [&] {
        return (!m_items.empty() && m_items.front()->done) || (m_ended[i] && m_items.empty());
    });
    if (m_items.empty() || m_items.front()->file != i || m_items.front()->block != k) return false;
    Item& item = *m_items.front();
    m_holding = true;
    *stored = item.stored.data();
    *size = item.storedSize;
    return item.ok;
}

FileRead BlockPipeline::End(size_t i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Release();
    for (;;) {
        if (!m_items.empty() && m_items.front()->file == i) {
            if (m_items.front()->done) {
                m_holding = true;
                Release();
            } else {
                m_ready.wait(lock);
            }
            continue;
        }
        if (m_ended[i]) return m_reads[i];
        m_ready.wait(lock);
    }
}

namespace {
struct StoreContext {
    BlockPipeline* pipeline;
    size_t file;
    const std::function<void(int)>* onBlock;
};

bool NextBlock(void* context, int index, const void** stored, unsigned long* size) {
    StoreContext& store = *static_cast<StoreContext*>(context);
    if (*store.onBlock) (*store.onBlock)(index);
    return store.pipeline->Block(store.file, index, stored, size);
}
}  // namespace

int BlockPipeline::Store(size_t i, FileRead& read, int& error, const std::function<void(int)>& onBlock) {
    error = 0;
    read = Begin(i);
    if (!read.present) return ZKPRESULT_OK;
    StoreContext context{this, i, &onBlock};
    errno = 0;
    int result = ZkPackageAddBlocksAs(&m_package, m_files[i].name.c_str(),
                                      static_cast<unsigned long>(read.size), NextBlock, &context);
    error = errno;
    read = End(i);
    if (read.failed) {
        // Nothing was stored of a file that could not be opened or read in full.
        result = ZKPRESULT_COMPRESSFAILED;
        error = read.error;
    }
    return result;
}
