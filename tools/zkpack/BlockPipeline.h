// The blocks of the files create and add store, read and compressed on workers of the tool
// (ZkPackageCompressBlock), handed in order to the package's one writer on the calling
// thread (ZkPackageAddBlocksAs). The workers take work in the files' order: a file's first
// block with its status, open and (for a small file) its close and status after, all on the
// worker; the later blocks of a large file by positional reads of its one stream, on as many
// workers as are free. Memory stays bounded whatever the files: each worker holds one block
// read and one compressed, and the blocks taken and not yet handed on hold at most
// workers + 2 blocks' worth of file bytes (one block more at the end), however many small
// files that is, so that the workers keep reading ahead while the writer stores.
#ifndef ZKPACK_BLOCKPIPELINE_H
#define ZKPACK_BLOCKPIPELINE_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SourceTree.h"
#include "ZkPackage.h"
#include "common/platform.h"

// What the reader found of one file.
struct FileRead {
    bool present = false;  // a regular file when its reading began
    zkplat::FileStatus before{}, after{};
    bool afterKnown = false;  // after was taken once its reading ended
    bool failed = false;      // it could not be opened, or came back short
    int error = 0;            // the system's reason for that failure (errno)
    uint64_t size = 0;        // its size when its reading began: the member's
};

class BlockPipeline {
public:
    BlockPipeline(IZkPackage& package, const std::vector<SourceFile>& files, unsigned workers);
    ~BlockPipeline();  // stops the workers and waits for them
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // Stores file i (taken in order) as its member through ZkPackageAddBlocksAs on this
    // thread, its blocks as the workers compressed them; onBlock (when given) hears of each
    // block before the writer takes it. read receives what the reader found: when the file
    // was not present nothing was tried (ZKPRESULT_OK). error receives the system's reason for
    // a failure (errno, 0 when none). Files are stored in order, each once.
    int Store(size_t i, FileRead& read, int& error, const std::function<void(int)>& onBlock = nullptr);

    // Waits until the reading of file i (taken in order) has begun.
    FileRead Begin(size_t i);
    // Block k of file i compressed (valid until the next call); false when it could not be
    // read or compressed.
    bool Block(size_t i, int k, const void** stored, unsigned long* size);
    // Waits until the reading of file i has ended, dropping the blocks of it not asked for.
    FileRead End(size_t i);

private:
    struct Item {
        bool done = false;
        bool ok = false;
        std::vector<unsigned char> stored;  // its compressed stream when done
        uint64_t cost = 0;                  // the file bytes it counts for in m_takenBytes
    };
    // One file as the workers read it.
    struct FileState {
        bool begun = false;     // its status before is in m_reads (its reading began)
        int blocks = 0;         // its blocks, once begun
        int next = 0;           // its next block to take; blocks when no more are taken
        int reading = 0;        // blocks taken whose read is not over
        bool closing = false;   // someone closes its stream and takes its status after
        bool ended = false;     // its reading ended: stream closed, status after taken
        FILE* stream = nullptr;
        std::map<int, std::unique_ptr<Item>> items;  // taken, not yet released
    };
    // A piece of work: block of file (block 0 also begins the file).
    struct Task {
        size_t file = 0;
        int block = 0;
        Item* item = nullptr;  // null while a begin has not found blocks to read
        uint64_t cost = 0;     // what a begin counts for until its first block is known
    };
    void Work();
    bool TakeNext(Task& task);  // under m_mutex; false when there is nothing more to take
    void BeginFile(std::unique_lock<std::mutex>& lock, Task& task, std::vector<unsigned char>& raw, uint32_t* slice);
    void ReadBlock(std::unique_lock<std::mutex>& lock, Task& task, std::vector<unsigned char>& raw, uint32_t* slice);
    // A read of file is over; the last one of a file that takes no more blocks ends it.
    void ReadOver(std::unique_lock<std::mutex>& lock, size_t file);
    void EndFile(std::unique_lock<std::mutex>& lock, size_t file);
    void Release();
    // Hands the item back: its bytes no longer count.
    void Drop(std::unique_ptr<Item>& item);
    // Waits on m_ready until done() holds (the writer's wait).
    template <class Done>
    void WaitFor(std::unique_lock<std::mutex>& lock, Done done) {
        m_writerWaiting = true;
        m_ready.wait(lock, done);
        m_writerWaiting = false;
    }
    void Ready() { if (m_writerWaiting) m_ready.notify_all(); }
    void Space() { if (m_idle > 0) m_space.notify_all(); }

    IZkPackage& m_package;
    const std::vector<SourceFile>& m_files;
    uint64_t m_budget;  // file bytes of the blocks taken and not yet handed on
    std::mutex m_mutex;
    std::condition_variable m_space;  // the workers wait here for room or for work
    std::condition_variable m_ready;  // the writer waits here for what the workers did
    // Everything below is guarded by m_mutex (reads and closes happen outside it).
    std::vector<FileRead> m_reads;
    std::vector<FileState> m_state;
    size_t m_nextBegin = 0;  // the next file whose reading no worker has begun
    size_t m_firstOpen = 0;  // files before it take no more blocks
    uint64_t m_takenBytes = 0;  // of blocks taken (or begins under way), not yet released
    unsigned m_idle = 0;        // workers waiting on m_space
    bool m_writerWaiting = false;  // the writer waits on m_ready
    size_t m_heldFile = 0;   // the block the writer holds, when m_holding
    int m_heldBlock = 0;
    bool m_holding = false;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

#endif
