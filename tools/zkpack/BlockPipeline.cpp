/*
 * Reads and compresses the blocks of a list of files on worker threads and feeds them in order to
 * the one thread that writes the package. A worker picks a block in TakeNext, reads it in
 * BeginFile or ReadBlock and compresses it in Work; the writer goes through Begin, Block and End,
 * which Store ties together. Both sides meet in m_state and m_reads under m_mutex, and
 * m_takenBytes holds the workers back until the writer drops blocks.
 */
#include "BlockPipeline.h"

#include <algorithm>
#include <cerrno>

#include "package/PackageFormat.h"

BlockPipeline::BlockPipeline(IZkPackage& package, const std::vector<SourceFile>& files, unsigned workers)
    : m_package(package),
      m_files(files),
      m_budget(static_cast<uint64_t>(workers + 2) * kBlockSize),
      m_reads(files.size()),
      m_state(files.size()) {
    // The threads start last, when m_state and m_reads have their final size, so references into
    // them hold while the lock is let go.
    for (unsigned w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
}

BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that a worker about to wait cannot miss the wake-up.
        m_stop = true;
    }
    m_space.notify_all();
    m_ready.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    // Only after the joins, since a worker may be reading from a stream until then.
    for (FileState& state : m_state)
        if (state.stream) zkplat::FileClose(state.stream);
}

void BlockPipeline::Work() {
    std::vector<unsigned char> raw(ZKPACKAGE_BLOCK_SIZE), scratch(ZKPACKAGE_STORED_CAPACITY);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Task task;
        while (!m_stop && !TakeNext(task)) {
            // Nothing is left to begin or to take. Otherwise the worker waits: the budget may be
            // full, or a file being begun may turn out to have more blocks.
            if (m_nextBegin >= m_files.size() && m_firstOpen >= m_files.size()) return;
            ++m_idle;
            m_space.wait(lock);
            --m_idle;
        }
        if (m_stop) return;
        uint32_t slice = 0;
        if (task.block == 0)
            BeginFile(lock, task, raw, &slice);
        else
            ReadBlock(lock, task, raw, &slice);
        Item* item = task.item;
        if (!item) continue;
        // Copied under the lock; the item is not touched again until the lock is back. The pointer
        // stays good meanwhile, because Block and End drop no item before done is set.
        bool ok = item->ok;
        lock.unlock();
        unsigned long size = ZKPACKAGE_STORED_CAPACITY;
        ok = ok && ZkPackageCompressBlock(&m_package, raw.data(), slice, scratch.data(), &size) == ZKPRESULT_OK;
        // The stream is kept at its own length: small files' streams are small.
        std::vector<unsigned char> stored(scratch.data(), scratch.data() + (ok ? size : 0));
        lock.lock();
        item->stored.swap(stored);
        item->ok = ok;
        item->done = true;
        Ready();
    }
}

// The earliest block of a begun file that takes more, else the beginning of the next file:
// the writer's next block is always the first one a freed place goes to.
bool BlockPipeline::TakeNext(Task& task) {
    // Tested before the cost is added, so a whole block is taken while any room is left, and the
    // total may pass the budget.
    if (m_takenBytes >= m_budget) return false;
    while (m_firstOpen < m_nextBegin && m_state[m_firstOpen].begun &&
           m_state[m_firstOpen].next >= m_state[m_firstOpen].blocks)
        ++m_firstOpen;
    for (size_t f = m_firstOpen; f < m_nextBegin; ++f) {
        FileState& state = m_state[f];
        if (!state.begun || state.next >= state.blocks) continue;
        task.file = f;
        task.block = state.next++;
        std::unique_ptr<Item>& item = state.items[task.block];
        item.reset(new Item);
        uint64_t offset = static_cast<uint64_t>(task.block) * kBlockSize;
        // The last block counts by what it holds: a file of two and a half blocks costs one, one
        // and half a block.
        item->cost = std::min<uint64_t>(m_reads[f].size - offset, kBlockSize);
        m_takenBytes += item->cost;
        task.item = item.get();
        ++state.reading;
        return true;
    }
    if (m_nextBegin >= m_files.size()) return false;
    task.file = m_nextBegin++;
    task.block = 0;
    task.item = nullptr;
    // Counted by the size the walk saw until the file's own status is taken.
    task.cost = std::max<uint64_t>(std::min<uint64_t>(m_files[task.file].size, kBlockSize), 1);
    m_takenBytes += task.cost;
    return true;
}

// Takes the file's status, opens it and reads its first block, outside the lock.
void BlockPipeline::BeginFile(std::unique_lock<std::mutex>& lock, Task& task, std::vector<unsigned char>& raw,
                              uint32_t* slice) {
    const size_t f = task.file;
    const char* path = m_files[f].path.c_str();
    lock.unlock();
    FileRead read;
    FILE* stream = nullptr;
    int blocks = 0;
    bool ok = false;
    read.present = zkplat::StatPath(path, true, &read.before) && read.before.kind == zkplat::FileKind::kRegular;
    if (read.present) {
        read.size = read.before.size;
        errno = 0;
        // Too large: the writer refuses it by its size.
        stream = read.size > kMaxMemberSize ? nullptr : zkplat::FileOpen(path, "rb");
        if (!stream) {
            read.failed = read.size <= kMaxMemberSize;
            read.error = errno;
        } else {
            // Rounded up: one byte over a full block gives 2, an empty file 0.
            blocks = static_cast<int>((read.size + kBlockSize - 1) / kBlockSize);
        }
    }
    if (blocks > 0) {
        *slice = static_cast<uint32_t>(read.size < kBlockSize ? read.size : kBlockSize);
        errno = 0;
        ok = zkplat::FileReadAt(stream, raw.data(), *slice, 0) == *slice;
        if (!ok) {
            // A file shorter than its size when its reading began: the add fails.
            read.failed = true;
            read.error = errno;
        }
    }
    lock.lock();
    FileState& state = m_state[f];
    m_reads[f] = read;
    state.begun = true;
    state.stream = stream;
    state.blocks = blocks;
    state.next = ok ? 1 : blocks;  // a file that failed takes no more
    m_takenBytes -= task.cost;
    Ready();
    Space();
    if (blocks == 0) {
        EndFile(lock, f);
        return;
    }
    // In place before the lock is let go. The writer, woken by Ready, would otherwise see next
    // past 0 and no item, and Block would report that the block never comes.
    std::unique_ptr<Item>& item = state.items[0];
    item.reset(new Item);
    item->ok = ok;
    item->cost = *slice;
    m_takenBytes += item->cost;
    task.item = item.get();
    // ReadOver takes this back to 0. A one-block file, with next and blocks both 1, is closed
    // there; a longer one read without failure stays open.
    state.reading = 1;
    ReadOver(lock, f);
}

void BlockPipeline::ReadBlock(std::unique_lock<std::mutex>& lock, Task& task, std::vector<unsigned char>& raw,
                              uint32_t* slice) {
    const size_t f = task.file;
    FILE* stream = m_state[f].stream;  // stays open while one of its reads is under way
    uint64_t offset = static_cast<uint64_t>(task.block) * kBlockSize;
    uint64_t size = m_reads[f].size;
    *slice = static_cast<uint32_t>(size - offset < kBlockSize ? size - offset : kBlockSize);
    lock.unlock();
    errno = 0;
    bool ok = zkplat::FileReadAt(stream, raw.data(), *slice, offset) == *slice;
    // Kept before relocking, which may change errno.
    int error = errno;
    lock.lock();
    task.item->ok = ok;
    if (!ok) {
        m_reads[f].failed = true;
        m_reads[f].error = error;
        m_state[f].next = m_state[f].blocks;
    }
    ReadOver(lock, f);
}

// Called under the lock after each read. The file is closed either here or by End, whichever finds
// no read left; closing keeps it to one of them.
void BlockPipeline::ReadOver(std::unique_lock<std::mutex>& lock, size_t file) {
    FileState& state = m_state[file];
    --state.reading;
    if (state.reading == 0 && state.next >= state.blocks && !state.closing) EndFile(lock, file);
}

// Closes the file's stream and takes its status after, outside the lock.
void BlockPipeline::EndFile(std::unique_lock<std::mutex>& lock, size_t file) {
    FileState& state = m_state[file];
    state.closing = true;
    FILE* stream = state.stream;
    state.stream = nullptr;
    const char* path = m_files[file].path.c_str();
    lock.unlock();
    if (stream) zkplat::FileClose(stream);
    zkplat::FileStatus after{};
    bool known = zkplat::StatPath(path, true, &after);
    lock.lock();
    m_reads[file].after = after;
    m_reads[file].afterKnown = known;
    state.ended = true;
    Ready();
}

FileRead BlockPipeline::Begin(size_t i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitFor(lock, [&] { return m_state[i].begun; });
    return m_reads[i];
}

void BlockPipeline::Drop(std::unique_ptr<Item>& item) {
    m_takenBytes -= item->cost;
    item.reset();
    Space();
}

void BlockPipeline::Release() {
    if (!m_holding) return;
    m_holding = false;
    std::map<int, std::unique_ptr<Item>>& items = m_state[m_heldFile].items;
    auto it = items.find(m_heldBlock);
    Drop(it->second);
    items.erase(it);
}

bool BlockPipeline::Block(size_t i, int k, const void** stored, unsigned long* size) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Done before the wait, so that the room of the block the writer has finished with lets the
    // workers go on.
    Release();
    FileState& state = m_state[i];
    // Block k never comes when it was not taken and no more are (the file failed, or it has
    // fewer blocks).
    Item* item = nullptr;
    WaitFor(lock, [&] {
        auto it = state.items.find(k);
        if (it != state.items.end()) {
            item = it->second.get();
            return item->done;
        }
        // With no item for k, next past k means it was released or will not be taken: when block 0
        // of three fails, next becomes 3 and block 1 gives false at once. Before Begin has
        // returned, next and blocks are both 0, so the call would fail too.
        return k < state.next || state.next >= state.blocks;
    });
    if (!item) return false;
    // Held even when the item failed, so that the next Block or End gives its bytes back.
    m_holding = true;
    m_heldFile = i;
    m_heldBlock = k;
    *stored = item->stored.data();
    *size = static_cast<unsigned long>(item->stored.size());
    return item->ok;
}

FileRead BlockPipeline::End(size_t i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Release();
    FileState& state = m_state[i];
    state.next = state.blocks;  // no more of its blocks are taken
    if (state.reading == 0 && !state.closing) EndFile(lock, i);
    WaitFor(lock, [&] {
        if (!state.ended) return false;
        // A worker may still be compressing one of these items and will write to it, so none is
        // dropped before it is done.
        for (const auto& item : state.items)
            if (!item.second->done) return false;
        return true;
    });
    for (auto& item : state.items) Drop(item.second);
    state.items.clear();
    return m_reads[i];
}

namespace {
struct StoreContext {
    BlockPipeline* pipeline;
    size_t file;
    const std::function<void(int)>* onBlock;
};

// Adapts Block to the writer's callback. onBlock may be empty; it runs before the wait and without
// the lock.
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
    // Saved before End, whose waits and file calls may change errno.
    error = errno;
    read = End(i);
    if (read.failed) {
        // Nothing was stored of a file that could not be opened or read in full.
        result = ZKPRESULT_COMPRESSFAILED;
        error = read.error;
    }
    return result;
}
