// The blocks of the files create and add store, read in order and compressed on workers of
// the tool (ZkPackageCompressBlock), handed in order to the package's one writer on the
// calling thread (ZkPackageAddBlocksAs). Reading takes one lock, so the files are read one
// after the other, block after block, as a single reader would; compression runs on the
// workers at once. Memory stays bounded whatever the files: each worker holds one block
// read, and at most workers + 2 compressed blocks wait for the writer.
#ifndef ZKPACK_BLOCKPIPELINE_H
#define ZKPACK_BLOCKPIPELINE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SourceTree.h"
#include "ZkPackage.h"
#include "common/platform.h"
#include "common/platform_files.h"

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
        Item(size_t f, int b) : file(f), block(b) {}
        size_t file;
        int block;
        bool done = false;
        bool ok = false;
        std::vector<unsigned char> stored;  // its compressed stream when done
        unsigned long storedSize = 0;
        // The file's last block read: its worker closes it and takes its state after
        // outside the lock.
        bool endsFile = false;
        std::unique_ptr<zkplat::ReadOnlyFile> close;
    };
    void Work();
    // The next block to read, read into raw; null when there is nothing more to read.
    Item* TakeNext(std::unique_lock<std::mutex>& lock, std::vector<unsigned char>& raw, uint32_t* slice);
    void EndFile(std::unique_lock<std::mutex>& lock);
    // The current file read to its end by item: the reader moves on to the next.
    void HandOver(Item& item);
    void Release();

    IZkPackage& m_package;
    const std::vector<SourceFile>& m_files;
    size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_space;  // the workers wait here for room in the window
    std::condition_variable m_ready;  // the writer waits here for what the workers did
    // Everything below is guarded by m_mutex (the reading itself too).
    std::vector<FileRead> m_reads;
    std::vector<char> m_begun, m_ended;
    size_t m_file = 0;        // the file being read
    int m_block = 0;          // its next block
    int m_blocks = 0;         // its blocks
    std::unique_ptr<zkplat::ReadOnlyFile> m_source;  // the file being read
    std::deque<std::unique_ptr<Item>> m_items;  // taken, in order, not yet released
    std::vector<std::vector<unsigned char>> m_spare;  // stored buffers to reuse
    bool m_holding = false;   // the writer holds m_items.front()
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

#endif
