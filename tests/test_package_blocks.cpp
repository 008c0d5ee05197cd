// Adding members from blocks compressed by the caller (ZkPackageCompressBlock on any thread,
// ZkPackageAddBlocksAs on the package's): the same bytes as the library's own add, the same
// cut-back when it fails, and the arguments checked as for a file.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/PackageFixture.h"

namespace {

// The blocks of one member, each compressed on a thread of its own while the writer runs.
struct FutureBlocks {
    std::vector<std::future<std::string>> blocks;
    std::string held;  // the stream handed out last (valid until the next call)
};

bool NextFuture(void* context, int index, const void** stored, unsigned long* size) {
    FutureBlocks& f = *static_cast<FutureBlocks*>(context);
    if (index < 0 || static_cast<size_t>(index) >= f.blocks.size()) return false;
    f.held = f.blocks[index].get();
    *stored = f.held.data();
    *size = static_cast<unsigned long>(f.held.size());
    return !f.held.empty();
}

// Adds the file at path as name by blocks compressed on other threads.
int AddByBlocks(IZkPackage& package, const std::string& path, const char* name) {
    const std::string bytes = ReadFileBytes(path);
    FutureBlocks f;
    for (size_t at = 0; at < bytes.size(); at += ZKPACKAGE_BLOCK_SIZE) {
        std::string slice = bytes.substr(at, ZKPACKAGE_BLOCK_SIZE);
        f.blocks.push_back(std::async(std::launch::async, [&package, slice] {
            std::string out(ZKPACKAGE_STORED_CAPACITY, '\0');
            unsigned long size = static_cast<unsigned long>(out.size());
            if (ZkPackageCompressBlock(&package, slice.data(), static_cast<unsigned long>(slice.size()),
                                       &out[0], &size) != ZKPRESULT_OK)
                return std::string();
            out.resize(size);
            return out;
        }));
    }
    return ZkPackageAddBlocksAs(&package, name, static_cast<unsigned long>(bytes.size()), NextFuture, &f);
}

// A scripted callback: the stream of a small block, or a fault at one block.
struct Scripted {
    int faultAt;
    enum { kRefuse, kEmpty, kTooLong } fault;
    std::string stream;
};

bool NextScripted(void* context, int index, const void** stored, unsigned long* size) {
    Scripted& s = *static_cast<Scripted*>(context);
    *stored = s.stream.data();
    *size = static_cast<unsigned long>(s.stream.size());
    if (index != s.faultAt) return true;
    if (s.fault == Scripted::kEmpty) *size = 0;
    if (s.fault == Scripted::kTooLong) *size = ZKPACKAGE_STORED_CAPACITY + 1;
    return s.fault != Scripted::kRefuse;
}

bool NeverCalled(void*, int, const void**, unsigned long*) {
    ADD_FAILURE() << "a member without blocks asked for one";
    return false;
}

}  // namespace

using PackageBlocks = PackageFixture;

// Two packages go through the same steps, one by AddPath and ZkPackageAddFileAs, one from
// blocks compressed on other threads: empty files, members of exactly one block and of one
// block and a byte, a 3 MB member, names in mixed case, a replaced member and a span a saved
// remove freed. Both pairs of files are the same bytes.
TEST_F(PackageBlocks, BlocksCompressedOnOtherThreadsStoreWhatAddPathStores) {
    WriteFileBytes(dir / "Maps/Empty", "");
    WriteFileBytes(dir / "Maps/Exact.BIN", MakeBytes(ZKPACKAGE_BLOCK_SIZE, 1, false));
    WriteFileBytes(dir / "Maps/Sub/Plus1.bin", MakeBytes(ZKPACKAGE_BLOCK_SIZE + 1, 2, false));
    WriteFileBytes(dir / "Three.TXT", MakeBytes(3000000, 3));
    WriteFileBytes(dir / "Late.bin", MakeBytes(1000000, 4, false));
    const char* first[] = {"Maps/Empty", "Maps/Exact.BIN", "Maps/Sub/Plus1.bin", "Three.TXT"};

    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    for (const char* path : first) ASSERT_EQ(pkg.AddPath(path), ZKPRESULT_OK) << path;
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    const uint32_t freed = pkg.FindEntry("maps/exact.bin")->blocks[0].offset;
    ASSERT_EQ(pkg.RemoveFile("maps/exact.bin"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(pkg.AddPath("Late.bin"), ZKPRESULT_OK);
    EXPECT_EQ(pkg.FindEntry("late.bin")->blocks[0].offset, freed) << "the freed span was not reused";
    ASSERT_EQ(ZkPackageAddFileAs(&pkg, (dir / "Maps/Sub/Plus1.bin").c_str(), "THREE.txt"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);

    CZkPackage blocks;
    ASSERT_EQ(blocks.CreatePackage("blocks"), ZKPRESULT_OK);
    for (const char* path : first) ASSERT_EQ(AddByBlocks(blocks, dir / path, path), ZKPRESULT_OK) << path;
    ASSERT_EQ(blocks.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(blocks.RemoveFile("maps/exact.bin"), ZKPRESULT_OK);
    ASSERT_EQ(blocks.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(AddByBlocks(blocks, dir / "Late.bin", "Late.bin"), ZKPRESULT_OK);
    ASSERT_EQ(AddByBlocks(blocks, dir / "Maps/Sub/Plus1.bin", "THREE.txt"), ZKPRESULT_OK);
    ASSERT_EQ(blocks.SaveIndex(), ZKPRESULT_OK);
    ASSERT_EQ(blocks.ClosePackage(), ZKPRESULT_OK);

    EXPECT_TRUE(ReadFileBytes(dir / "blocks.zpi") == IndexBytes()) << "the indexes differ";
    EXPECT_TRUE(ReadFileBytes(dir / "blocks.zpd") == DataBytes()) << "the data files differ";
    EXPECT_EQ(Load("three.txt"), ReadFileBytes(dir / "Maps/Sub/Plus1.bin"));
    EXPECT_EQ(pkg.GetFileCount(), 4);
}

// A block the caller cannot give, an empty stream and one longer than any block's fail the
// add as a short read does: the data file keeps its length and every byte outside its free
// spans (a reused span may hold the add's blocks, referred to by nothing), the spans are
// free again and the member of that name stays.
TEST_F(PackageBlocks, FailedBlockAddLeavesThePackageAsItWas) {
    struct Case {
        const char* what;
        int faultAt;
        decltype(Scripted::kRefuse) fault;
    } cases[] = {{"refused first block", 0, Scripted::kRefuse},
                 {"refused middle block", 1, Scripted::kRefuse},
                 {"empty stream", 2, Scripted::kEmpty},
                 {"too long stream", 1, Scripted::kTooLong}};
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);
    AddMember("keep.bin", "old bytes");
    // Its span takes exactly one block of the failing adds: the next blocks are appended.
    const std::string small = MakeBytes(1000, 6, false);
    AddMember("gone.bin", small);
    ASSERT_EQ(pkg.RemoveFile("gone.bin"), ZKPRESULT_OK);
    ASSERT_EQ(pkg.SaveIndex(), ZKPRESULT_OK);  // its span is reusable now
    const std::vector<FreeRecord> spans = pkg.FreeList();
    ASSERT_EQ(spans.size(), 1u);
    auto outsideSpans = [&spans](std::string bytes) {
        for (const FreeRecord& span : spans)
            if (span.offset + span.size <= bytes.size()) bytes.replace(span.offset, span.size, span.size, '-');
        return bytes;
    };
    const std::string data = outsideSpans(DataBytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted s{c.faultAt, c.fault, LibraryStream(small)};
        EXPECT_EQ(ZkPackageAddBlocksAs(&pkg, "KEEP.bin", 3 * ZKPACKAGE_BLOCK_SIZE, NextScripted, &s),
                  ZKPRESULT_COMPRESSFAILED);
        EXPECT_TRUE(outsideSpans(DataBytes()) == data) << "the data file changed outside its free span";
        ASSERT_EQ(pkg.FreeList().size(), spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(pkg.FreeList()[i].offset, spans[i].offset);
            EXPECT_EQ(pkg.FreeList()[i].size, spans[i].size);
        }
        EXPECT_EQ(pkg.GetFileCount(), 1);
        EXPECT_EQ(Load("keep.bin"), "old bytes");
    }
    // The same package then takes a good add, and an empty member asks for no block.
    Scripted good{-1, Scripted::kRefuse, LibraryStream(small)};
    ASSERT_EQ(ZkPackageAddBlocksAs(&pkg, "keep.bin", 1000, NextScripted, &good), ZKPRESULT_OK);
    EXPECT_EQ(Load("keep.bin"), small);
    ASSERT_EQ(ZkPackageAddBlocksAs(&pkg, "Empty", 0, NeverCalled, nullptr), ZKPRESULT_OK);
    EXPECT_EQ(Load("empty"), "");
}

TEST_F(PackageBlocks, ArgumentsAreCheckedAsForAFile) {
    Scripted s{-1, Scripted::kRefuse, LibraryStream("x")};
    std::string out(ZKPACKAGE_STORED_CAPACITY, '\0');
    unsigned long room = static_cast<unsigned long>(out.size());
    EXPECT_EQ(ZkPackageAddBlocksAs(&pkg, "a", 1, NextScripted, &s), ZKPRESULT_NOTOPEN);
    EXPECT_EQ(ZkPackageCompressBlock(&pkg, "x", 1, &out[0], &room), ZKPRESULT_NOTOPEN);
    ASSERT_EQ(pkg.CreatePackage("pack"), ZKPRESULT_OK);

    const std::string longName(256, 'n');
    struct AddCase {
        IZkPackage* package;
        const char* name;
        ZKBLOCKFUNC blocks;
        ZKPRESULT result;
    } adds[] = {{nullptr, "a", NextScripted, ZKPRESULT_INVALIDARG},
                {&pkg, "a", nullptr, ZKPRESULT_INVALIDARG},
                {&pkg, nullptr, NextScripted, ZKPRESULT_INVALIDARG},
                {&pkg, "../a", NextScripted, ZKPRESULT_INVALIDARG},
                {&pkg, "/a", NextScripted, ZKPRESULT_INVALIDARG},
                {&pkg, longName.c_str(), NextScripted, ZKPRESULT_INVALIDARG}};
    for (const AddCase& c : adds) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(ZkPackageAddBlocksAs(c.package, c.name, 1, c.blocks, &s), c.result);
    }
    if (sizeof(unsigned long) > 4) {  // a size the index cannot hold
        EXPECT_EQ(ZkPackageAddBlocksAs(&pkg, "a", static_cast<unsigned long>(4294967296ull), NextScripted, &s),
                  ZKPRESULT_COMPRESSFAILED);
        EXPECT_NE(std::strstr(pkg.LastError(), "file too large"), nullptr) << pkg.LastError();
    }
    EXPECT_EQ(pkg.GetFileCount(), 0);

    const std::string block(ZKPACKAGE_BLOCK_SIZE + 1, 'b');
    const std::string noise = MakeBytes(4096, 7, false);
    struct CompressCase {
        const void* data;
        unsigned long size;
        void* out;
        unsigned long room;
        ZKPRESULT result;
    } compresses[] = {{block.data(), 0, &out[0], room, ZKPRESULT_INVALIDARG},
                      {block.data(), ZKPACKAGE_BLOCK_SIZE + 1, &out[0], room, ZKPRESULT_INVALIDARG},
                      {nullptr, 1, &out[0], room, ZKPRESULT_INVALIDARG},
                      {block.data(), 1, nullptr, room, ZKPRESULT_INVALIDARG},
                      {noise.data(), 4096, &out[0], 16, ZKPRESULT_COMPRESSFAILED},
                      {block.data(), ZKPACKAGE_BLOCK_SIZE, &out[0], room, ZKPRESULT_OK}};
    for (const CompressCase& c : compresses) {
        SCOPED_TRACE(c.size);
        unsigned long size = c.room;
        EXPECT_EQ(ZkPackageCompressBlock(&pkg, c.data, c.size, c.out, &size), c.result);
    }
    EXPECT_EQ(ZkPackageCompressBlock(nullptr, block.data(), 1, &out[0], &room), ZKPRESULT_INVALIDARG);
    // The stream is the one the package stores: the library's own at the package's level.
    unsigned long size = room;
    ASSERT_EQ(ZkPackageCompressBlock(&pkg, block.data(), ZKPACKAGE_BLOCK_SIZE, &out[0], &size), ZKPRESULT_OK);
    EXPECT_EQ(out.substr(0, size), LibraryStream(block.substr(0, ZKPACKAGE_BLOCK_SIZE)));
}
