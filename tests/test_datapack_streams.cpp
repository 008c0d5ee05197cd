// Saving a data pack from streams compressed on the caller's threads (DataPackCompressFile on
// any thread, DataPackSaveStreams on the pack's): the same bytes as SavePack of the same
// files, the target left as it was when the save fails, and the arguments checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "support/DataPackFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Drives DataPackSaveStreams with streams made on std::async threads and compares the result with
// the pack SavePack writes. SaveByStreams starts one compression per file and hands over
// NextFuture as the callback; the save asks for streams by index, and NextFuture waits for the
// matching future. FutureStreams is the state they share, and it records the indexes asked for so
// that the tests can check their order. Each save needs a fresh FutureStreams, because futures are
// appended to it and each gives its value once.
struct File {
    std::string name;
    std::string bytes;
};

// The files in the names' byte order, as the pack lays them out.
std::vector<File> SampleFiles() {
    // Byte order puts upper case before lower case, so the "Maps/" names come before "a/empty" and
    // "z". The sizes include an empty file, a single byte and 2097153 bytes, one more than 2 MiB.
    return {
        {"Maps/Big.bin", MakeBytes(3000000, 7, false)},
        {"Maps/one", "x"},
        {"Maps/sub/Text.TXT", MakeBytes(70000, 2)},
        {"a/empty", ""},
        {"z", MakeBytes(2097153, 5)},
    };
}

// Each file's stream, compressed on a thread of its own while the writer runs.
struct FutureStreams {
    std::vector<std::future<std::string>> streams;
    // NextFuture hands out a pointer into this string, so the bytes must stay here after it
    // returns; the next request overwrites them.
    std::string held;  // the stream handed out last
    long faultAt = -1;  // a file whose stream is refused
    // Filled before a refusal is decided, so a refused index is the last entry.
    std::vector<unsigned long> asked;
};

bool NextFuture(void* context, unsigned long index, const void** stream, unsigned long* size) {
    FutureStreams& f = *static_cast<FutureStreams*>(context);
    f.asked.push_back(index);
    if (index >= f.streams.size() || static_cast<long>(index) == f.faultAt) return false;
    // Blocks until this file's thread is done, so the save can ask for a stream that is still
    // being compressed.
    f.held = f.streams[index].get();
    *stream = f.held.data();
    *size = static_cast<unsigned long>(f.held.size());
    // Compressed returns an empty string when compression fails, so that failure reaches the save
    // as a refused stream.
    return !f.held.empty();
}

std::string Compressed(const std::string& bytes) {
    // DataPackCompressFile refuses a length of 0, and the save asks for no stream for an empty
    // file, so this empty result is not collected.
    if (bytes.empty()) return std::string();
    // Goes in as the room in out and comes back as the stream's length, to which out is then cut.
    unsigned long size = DataPackStreamCapacity(static_cast<unsigned long>(bytes.size()));
    std::string out(size, '\0');
    if (DataPackCompressFile(bytes.data(), static_cast<unsigned long>(bytes.size()), &out[0], &size) != ZKPRESULT_OK)
        return std::string();
    out.resize(size);
    return out;
}

ZKPRESULT SaveByStreams(IDataPack& pack, const std::string& directory, const std::vector<File>& files,
                        FutureStreams& f) {
    std::vector<const char*> names;
    std::vector<unsigned long> sizes;
    for (const File& file : files) {
        names.push_back(file.name.c_str());
        sizes.push_back(static_cast<unsigned long>(file.bytes.size()));
        // The lambda refers to the element of files, not to a copy, and may still be running after
        // a refused save has returned. The futures held in f wait for their threads when
        // destroyed, so files must outlive f.
        f.streams.push_back(std::async(std::launch::async, [&file] { return Compressed(file.bytes); }));
    }
    return DataPackSaveStreams(&pack, directory.c_str(), static_cast<unsigned long>(files.size()), names.data(),
                               sizes.data(), NextFuture, &f);
}

// The pack SavePack writes of the same files, added in reverse order.
std::string SavedPack(const TempDir& dir, const std::vector<File>& files) {
    PackPtr pack = NewPack("saved.pak");
    // The index is unsigned, so it is tested before it is decremented: with five files the body
    // sees 4 down to 0. Adding in reverse shows that the pack's layout does not depend on the
    // order of the AddFile calls.
    for (size_t i = files.size(); i-- > 0;) {
        std::string source = dir / ("source" + std::to_string(i));
        WriteFileBytes(source, files[i].bytes);
        EXPECT_TRUE(pack->AddFile(files[i].name.c_str(), source.c_str())) << files[i].name;
    }
    EXPECT_TRUE(pack->SavePack(dir.str().c_str()));
    return ReadFileBytes(dir / "saved.pak");
}

}  // namespace

TEST(DataPackStreams, StreamsCompressedOnOtherThreadsSaveWhatSavePackSaves) {
    TempDir dir;
    const std::vector<File> files = SampleFiles();
    PackPtr pack = NewPack("streams.pak");
    FutureStreams f;
    ASSERT_EQ(SaveByStreams(*pack, dir.str(), files, f), ZKPRESULT_OK);
    EXPECT_EQ(f.asked, (std::vector<unsigned long>{0, 1, 2, 4})) << "asked in order, never for the empty file";
    const std::string bytes = ReadFileBytes(dir / "streams.pak");
    EXPECT_EQ(bytes, SavedPack(dir, files));
    EXPECT_FALSE(fs::exists(dir / "streams.pak.tmp"));

    PackPtr loaded = NewPack("streams.pak");
    ASSERT_TRUE(loaded->LoadPack(dir.str().c_str()));
    ASSERT_EQ(loaded->GetFileCount(), files.size());
    for (const File& file : files) EXPECT_EQ(ReadPacked(loaded.get(), file.name.c_str()), file.bytes) << file.name;

    // A pack saved over its own loaded file: the new pack replaces it and reads afresh.
    std::vector<File> fewer = {files[1], files[2]};
    FutureStreams again;
    ASSERT_EQ(SaveByStreams(*loaded, dir.str(), fewer, again), ZKPRESULT_OK);
    PackPtr reloaded = NewPack("streams.pak");
    ASSERT_TRUE(reloaded->LoadPack(dir.str().c_str()));
    EXPECT_EQ(reloaded->GetFileCount(), 2u);
    EXPECT_EQ(ReadPacked(reloaded.get(), "Maps/sub/Text.TXT"), files[2].bytes);
}

TEST(DataPackStreams, AnEmptyPackIsTheOneSavePackWrites) {
    TempDir dir;
    PackPtr pack = NewPack("none.pak");
    FutureStreams f;
    ASSERT_EQ(SaveByStreams(*pack, dir.str(), {}, f), ZKPRESULT_OK);
    EXPECT_EQ(ReadFileBytes(dir / "none.pak"), SavedPack(dir, {}));
}

TEST(DataPackStreams, FailedSaveLeavesTheTargetAsItWas) {
    const std::vector<File> files = SampleFiles();
    // The stream refused at the first, a middle and the last file that has one.
    for (long faultAt : {0L, 2L, 4L}) {
        TempDir dir;
        WriteFileBytes(dir / "target.pak", "the old pack");
        PackPtr pack = NewPack("target.pak");
        FutureStreams f;
        f.faultAt = faultAt;
        EXPECT_EQ(SaveByStreams(*pack, dir.str(), files, f), ZKPRESULT_COMPRESSFAILED) << faultAt;
        // With faultAt 2 the list is 0, 1, 2; a 4 at its end would mean that the save went on.
        EXPECT_EQ(f.asked.back(), static_cast<unsigned long>(faultAt)) << "nothing asked after the refusal";
        EXPECT_EQ(ReadFileBytes(dir / "target.pak"), "the old pack") << faultAt;
        EXPECT_FALSE(fs::exists(dir / "target.pak.tmp")) << faultAt;
    }
}

TEST(DataPackStreams, StreamsOfTheWrongLengthAreRefused) {
    struct Case {
        const char* what;
        std::string stream;
    } cases[] = {
        {"empty stream for a file with bytes", ""},
        {"longer than the room a save gives it", std::string(DataPackStreamCapacity(10) + 1, 'x')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PackPtr pack = NewPack("p.pak");
        const char* names[] = {"f"};
        unsigned long sizes[] = {10};
        // Wraps the pointer because the context is passed as void*, to which a pointer to a const
        // string does not convert.
        struct Given {
            const std::string* stream;
        } given{&c.stream};
        auto give = [](void* context, unsigned long, const void** stream, unsigned long* size) {
            const std::string& s = *static_cast<Given*>(context)->stream;
            *stream = s.data();
            *size = static_cast<unsigned long>(s.size());
            // Returning true leaves the stream's length as the only ground for refusing it.
            return true;
        };
        EXPECT_EQ(DataPackSaveStreams(pack.get(), dir.str().c_str(), 1, names, sizes, give, &given),
                  ZKPRESULT_COMPRESSFAILED)
            << c.what;
        EXPECT_FALSE(fs::exists(dir / "p.pak")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "p.pak.tmp")) << c.what;
    }
}

TEST(DataPackStreams, ArgumentsAreChecked) {
    TempDir dir;
    PackPtr pack = NewPack("p.pak");
    const std::string longName(256, 'n');
    auto never = [](void*, unsigned long, const void**, unsigned long*) { return false; };
    struct Case {
        const char* what;
        std::vector<const char*> names;
    } cases[] = {
        {"out of byte order", {"b", "a"}},
        {"upper case after lower case", {"a", "B"}},
        {"a name twice", {"a", "a"}},
        {"a null name", {"a", nullptr}},
        {"a name of 256 bytes", {"a", longName.c_str()}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> names = c.names;
        // With all sizes 0 no stream is needed, so the names alone decide the result. In the pair
        // "a", "B" the bytes are 97 and 66, which is out of order, although a comparison that
        // ignores case would accept it.
        std::vector<unsigned long> sizes(names.size(), 0);
        EXPECT_EQ(DataPackSaveStreams(pack.get(), dir.str().c_str(), static_cast<unsigned long>(names.size()),
                                      names.data(), sizes.data(), never, nullptr),
                  ZKPRESULT_INVALIDARG)
            << c.what;
    }
    const char* names[] = {"a"};
    unsigned long sizes[] = {0};
    // Each of these three calls differs from the accepted one further down by a single null
    // argument, so that null is the cause of the refusal.
    EXPECT_EQ(DataPackSaveStreams(nullptr, dir.str().c_str(), 1, names, sizes, never, nullptr), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(DataPackSaveStreams(pack.get(), dir.str().c_str(), 1, names, sizes, nullptr, nullptr),
              ZKPRESULT_INVALIDARG);
    EXPECT_EQ(DataPackSaveStreams(pack.get(), dir.str().c_str(), 1, nullptr, sizes, never, nullptr),
              ZKPRESULT_INVALIDARG);
    EXPECT_FALSE(fs::exists(dir / "p.pak"));
    // An empty file is never asked for, so a pack of empty files needs no stream.
    EXPECT_EQ(DataPackSaveStreams(pack.get(), dir.str().c_str(), 1, names, sizes, never, nullptr), ZKPRESULT_OK);

    char out[64];
    unsigned long room = sizeof out;
    EXPECT_EQ(DataPackCompressFile(nullptr, 1, out, &room), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(DataPackCompressFile("x", 0, out, &room), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(DataPackCompressFile("x", 1, nullptr, &room), ZKPRESULT_INVALIDARG);
    EXPECT_EQ(DataPackCompressFile("x", 1, out, nullptr), ZKPRESULT_INVALIDARG);
    // Two bytes are too few even for the stream of a one-byte file. The room is set again
    // afterwards because the call takes it by pointer and may change it.
    room = 2;
    EXPECT_EQ(DataPackCompressFile("x", 1, out, &room), ZKPRESULT_COMPRESSFAILED);
    room = sizeof out;
    ASSERT_EQ(DataPackCompressFile("x", 1, out, &room), ZKPRESULT_OK);
    EXPECT_EQ(std::string(out, room), Compressed("x"));
    EXPECT_EQ(DataPackStreamCapacity(100), 126u);  // 100 x 1.1 + 16, as a save gives
}
