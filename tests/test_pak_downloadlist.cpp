// The local download list: which lines name a pak file, and how long lines are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZkPackage.h"
#include "pak/PakDownloadList.h"
#include "support/TempDir.h"

namespace {

// Records what the list reader asks of the pak manager.
class RecordingPakManager : public IPakPackManager {
public:
    // Setup and IsSetUp answer true, so the reader never meets a manager that isn't ready. The
    // index source is ignored, because these tests only look at what arrives in AddDownloadedPak.
    bool Setup(IPakIndexSource*) override { return true; }
    bool IsSetUp() override { return true; }
    int AddDownloadedPak(const char* directory, const char* pakName) override {
        directories.push_back(directory);
        names.push_back(pakName);
        return 0;
    }
    int GetPakState(const char*) override { return -1; }

    std::vector<std::string> directories;
    std::vector<std::string> names;
};

}  // namespace

TEST(PakDownloadList, LinesThatNameAPak) {
    // Two rows are easy to misread. In "a.b.pak" the text from the first dot is ".b.pak", which is
    // not the pak extension, so no name is expected. In the row of 259 'y' characters the first
    // piece holds no '[' and is dropped, and the next piece starts cleanly at "a01.pak[1]".
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"other extension and no bracket skipped", "a01.pak[1]\nnotes.txt[2]\na02.pak\n",
         {"a01.pak"}},
        {"extension ignores case, name kept as written", "A01.PAK[x]\n", {"A01.PAK"}},
        {"no dot is taken as is", "readme[x]\n", {"readme"}},
        {"extension runs from the first dot", "a.b.pak[x]\n", {}},
        {"subdirectory passed on", "sub/a01.pak[1]\r\nb.pak[\r\n", {"sub/a01.pak", "b.pak"}},
        {"nothing after the bracket is read", "c.pak[.txt[zz\n", {"c.pak"}},
        // 256 + 3 characters fill the first piece; "k[" is a line of its own.
        {"long line read in pieces of 259", std::string(256, 'x') + ".pak[\n", {"k"}},
        {"piece ends just before the bracket", std::string(259, 'y') + "a01.pak[1]\n",
         {"a01.pak"}},
        {"empty list", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string list = dir / "localdownloadlist.dat";
        WriteFileBytes(list, c.text);
        // A fresh manager for each case keeps names recorded by one row out of the next
        // comparison.
        RecordingPakManager manager;
        // True is expected even when no line names a pak, as in the empty list; only the missing
        // file below gives false.
        EXPECT_TRUE(ReadDownloadList(list.c_str(), "G\\pak", &manager));
        EXPECT_EQ(manager.names, c.names);
        for (const std::string& d : manager.directories) EXPECT_EQ(d, "G\\pak");
    }
}

TEST(PakDownloadList, MissingListIsFalse) {
    TempDir dir;
    RecordingPakManager manager;
    EXPECT_FALSE(ReadDownloadList((dir / "none.dat").c_str(), "G\\pak", &manager));
    EXPECT_TRUE(manager.names.empty());
}
