// The record of the order in which a host reads (ZkFRecordReads).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/FileApiFixture.h"

namespace {

class RecordReads : public FileApiFixture {
protected:
    RecordReads() {
        Loose(2, "ui/a.ini", "loose-file");
        Package(1, "data/p", {{"maps/m.bin", "packed-one"}, {"maps/n.bin", "packed-two"}});
        Archive(2, "sound.wdf", {{"snd/a.wav", "0123456789"}});
        ZkPackagesOpen("data/p");
        ZkPackagesOpen("sound.wdf");
    }
    ~RecordReads() override { ZkFRecordReads(nullptr); }

    static void Read(const char* name) {
        void* handle = nullptr;
        ASSERT_EQ(ZkFOpen(name, handle), ZKPRESULT_OK) << name;
        ZkFClose(handle);
    }
    static void Load(const char* name) {
        void* data = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(ZkFDump(name, data, size), ZKPRESULT_OK) << name;
        ZkFUndump(data);
    }
    std::string List(const char* file) const { return ReadFileBytes(root / file); }
};

TEST_F(RecordReads, EachAnsweredNameOnceNormalisedInTheOrderOfItsFirstRead) {
    ASSERT_EQ(ZkFRecordReads((root / "order.txt").c_str()), ZKPRESULT_OK);
    Load("Maps\\N.bin");
    Read("ui/a.ini");
    Read("maps/n.bin");  // the same name as the first, spelt otherwise
    Read("snd/a.wav");   // answered by the sibling
    Load("UI/A.INI");
    void* handle = this;
    void* data = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(ZkFOpen("maps/none.bin", handle), ZKPRESULT_NOTFOUND);
    EXPECT_EQ(ZkFDump("nothing", data, size), ZKPRESULT_NOTFOUND);
    EXPECT_TRUE(ZkFCheck("maps/m.bin", FILETYPE_ANY));  // a check reads nothing
    Load("maps/m.bin");
    EXPECT_EQ(ZkFRecordReads(nullptr), ZKPRESULT_OK);
    EXPECT_EQ(List("order.txt"), "maps/n.bin\nui/a.ini\nsnd/a.wav\nmaps/m.bin\n");

    Read("ui/a.ini");  // off again: nothing more is written
    EXPECT_EQ(List("order.txt"), "maps/n.bin\nui/a.ini\nsnd/a.wav\nmaps/m.bin\n");
    EXPECT_EQ(ZkFRecordReads(nullptr), ZKPRESULT_OK);  // stopping twice is harmless
}

TEST_F(RecordReads, ANewListStartsAfreshAndCompletesTheOneBeingRecorded) {
    WriteFileBytes(root / "second.txt", "stale lines\n");
    ASSERT_EQ(ZkFRecordReads((root / "first.txt").c_str()), ZKPRESULT_OK);
    Read("maps/m.bin");
    Read("ui/a.ini");
    ASSERT_EQ(ZkFRecordReads((root / "second.txt").c_str()), ZKPRESULT_OK);
    EXPECT_EQ(List("first.txt"), "maps/m.bin\nui/a.ini\n");
    Read("ui/a.ini");  // recorded again: the new list knows nothing of the old one
    Read("maps/n.bin");
    EXPECT_EQ(ZkFRecordReads(nullptr), ZKPRESULT_OK);
    EXPECT_EQ(List("first.txt"), "maps/m.bin\nui/a.ini\n");
    EXPECT_EQ(List("second.txt"), "ui/a.ini\nmaps/n.bin\n");
}

TEST_F(RecordReads, AListThatCannotBeCreatedLeavesRecordingOff) {
    struct Case {
        std::string list;
        ZKPRESULT expected;
    } cases[] = {
        {"", ZKPRESULT_INVALIDARG},
        {root / "missing/dir/order.txt", ZKPRESULT_OPENFAILED},
        {root.str(), ZKPRESULT_OPENFAILED},  // a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(ZkFRecordReads((root / "before.txt").c_str()), ZKPRESULT_OK);
        Read("ui/a.ini");
        EXPECT_EQ(ZkFRecordReads(c.list.c_str()), c.expected);
        Read("maps/m.bin");  // recorded nowhere
        EXPECT_EQ(ZkFRecordReads(nullptr), ZKPRESULT_OK);
        EXPECT_EQ(List("before.txt"), c.expected == ZKPRESULT_INVALIDARG ? "ui/a.ini\nmaps/m.bin\n" : "ui/a.ini\n");
    }
}

TEST_F(RecordReads, ShutdownCompletesTheList) {
    ASSERT_EQ(ZkFRecordReads((root / "order.txt").c_str()), ZKPRESULT_OK);
    Read("maps/m.bin");
    Load("ui/a.ini");
    EXPECT_EQ(ZkPackagesShutdown(), ZKPRESULT_OK);
    EXPECT_EQ(List("order.txt"), "maps/m.bin\nui/a.ini\n");
    Read("ui/a.ini");  // loose files are served again after shutdown, and recorded nowhere
    EXPECT_EQ(List("order.txt"), "maps/m.bin\nui/a.ini\n");
}

TEST_F(RecordReads, ThreadsReadingOneSequenceRecordItOnceInItsOrder) {
    // Every thread reads the same sequence front to back, by opens and loads in turn: the
    // first read of each name comes after the first read of the name before it, so the list
    // is the sequence whatever the threads' interleaving.
    std::vector<std::string> sequence;
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        std::string name = "lvl/f" + std::to_string((i * 37) % 60) + ".dat";
        Loose(2, name, "bytes of " + name);  // loads look on disk under the second only
        sequence.push_back(i % 3 ? name : "LVL\\F" + name.substr(5));
        expected += name + "\n";
    }
    ASSERT_EQ(ZkFRecordReads((root / "order.txt").c_str()), ZKPRESULT_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&sequence, t] {
            for (size_t i = 0; i < sequence.size(); ++i) {
                if ((i + t) % 2) Read(sequence[i].c_str());
                else Load(sequence[i].c_str());
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(ZkFRecordReads(nullptr), ZKPRESULT_OK);
    EXPECT_EQ(List("order.txt"), expected);
}

}  // namespace
