// The pak manager: setup from the category index, the pak table, readiness and pak states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZkPackage.h"
#include "datapack/CDataPack.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "support/PakGame.h"
#include "support/TempDir.h"

namespace {

// The index lives just for this call, so the manager has to work without it afterwards. Setup is
// not tried when Load fails, and either failure gives false.
bool SetUpFrom(IPakPackManager& manager, const std::string& gameDir) {
    CPakIndexDataForInternal index;
    index.SetRootDir(gameDir.c_str());
    return index.Load("PXCategroy\\pak_index.dat") && manager.Setup(&index);
}

// The tests compare this with 1, so a message logged twice fails just as a missing one does.
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Listed by name, while the manager orders its table by name hash. Code that goes by table index
// must not assume that a01.pak is at 0.
const std::vector<PakLayout> kThreePaks = {
    {"a01.pak", {{"a/one.txt", "one"}}},
    {"b02.pak", {{"b/two.txt", "two two"}}},
    {"c03.pak", {{"c/three.txt", "three"}}},
};

}  // namespace

// GetPakState answers -1 for a name it cannot find or before setup, 2 for a pak that is known but
// not ready, and 1 for a ready one.
TEST(PakManager, SetupMakesOneRecordPerPakAllNotReady) {
    TempDir dir(true);
    ASSERT_TRUE(WritePakGame(dir.str(), kThreePaks));
    CPakManager manager;
    EXPECT_EQ(manager.GetPakState("a01.pak"), -1);  // not set up yet
    EXPECT_FALSE(manager.IsSetUp());
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));
    EXPECT_TRUE(manager.IsSetUp());
    ASSERT_EQ(manager.GetPakCount(), 3);
    for (const PakLayout& pak : kThreePaks) EXPECT_EQ(manager.GetPakState(pak.name.c_str()), 2);
    EXPECT_EQ(manager.GetPakState("zzz.pak"), -1);
    for (int i = 0; i < 3; ++i) {
        PakRecord* record = manager.GetRecord(i);
        // The two tables run in parallel: record i belongs to pack i.
        EXPECT_EQ(record->pack, manager.GetPack(i));
        EXPECT_FALSE(record->ready || record->loaded || record->failed);
        // Name and directory are still empty after setup, so a record cannot yet be recognised by
        // its name.
        EXPECT_STREQ(record->name.c_str(), "");
        EXPECT_STREQ(record->directory.c_str(), "");
    }
    // A second setup changes nothing.
    CPakIndexDataForInternal empty;
    EXPECT_FALSE(manager.Setup(&empty));
    EXPECT_EQ(manager.GetPakCount(), 3);
}

TEST(PakManager, TableFollowsPakNameHashOrder) {
    TempDir dir(true);
    ASSERT_TRUE(WritePakGame(dir.str(), kThreePaks));
    CPakManager manager;
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));
    for (const PakLayout& pak : kThreePaks)
        ASSERT_EQ(manager.AddDownloadedPak(PakDirOf(dir.str()).c_str(), pak.name.c_str()), 0);
    // Names are empty after setup, so the paks are first reported and loaded; then the packs can
    // be asked for their names. Reporting them in list order does not move them in the table.
    for (int i = 0; i < 3; ++i) manager.LoadPak(manager.GetRecord(i));
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(FileNameHash(manager.GetPack(i)->GetName()),
                  FileNameHash(manager.GetPack(i + 1)->GetName()));
}

// The results are -1 for a pak that cannot be taken, 0 when it is made ready or was ready but not
// yet loaded, and 1 once it is loaded.
TEST(PakManager, AddDownloadedPakResults) {
    TempDir dir(true);
    ASSERT_TRUE(WritePakGame(dir.str(), kThreePaks));
    CPakManager manager;
    const std::string pakDir = PakDirOf(dir.str());
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "a01.pak"), -1);
    EXPECT_EQ(CountOf(ReadTodaysLog(dir.str()),
                      "Error: Can't load pak to package, because not initialized! a01.pak"),
              1u);
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));

    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "nothere.pak"), -1);
    EXPECT_EQ(CountOf(ReadTodaysLog(dir.str()),
                      "Error: Can't load pak to package, not found pak map! nothere.pak"),
              1u);
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "a01.pak"), 0);
    // Reporting the pak again before anything has used it still gives 0.
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "a01.pak"), 0);
    EXPECT_EQ(manager.GetPakState("a01.pak"), 1);
    EXPECT_EQ(manager.GetPakState("b02.pak"), 2);
    ASSERT_TRUE(manager.CheckFile("a/one.txt", FILETYPE_ANY));  // first use loads the pak
    // The lookup above has loaded the pak, so the same call now answers 1 and the state stays at
    // 1.
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "a01.pak"), 1);
    EXPECT_EQ(manager.GetPakState("a01.pak"), 1);
}

TEST(PakManager, AddDownloadedPakHashesTheNameAsPassedWhileGetPakStateNormalises) {
    TempDir dir(true);
    ASSERT_TRUE(WritePakGame(dir.str(), {{"A01.PAK", {{"x.txt", "x"}}}, {"b01.pak", {}}}));
    CPakManager manager;
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));
    const std::string pakDir = PakDirOf(dir.str());
    // The hash depends on case here: "a01.pak" does not find the index entry "A01.PAK", while the
    // exact spelling below does.
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "a01.pak"), -1);
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "A01.PAK"), 0);
    // GetPakState lowers the name first, so an upper-case index name is never found ...
    EXPECT_EQ(manager.GetPakState("A01.PAK"), -1);
    EXPECT_EQ(manager.GetPakState("a01.pak"), -1);
    // ... while a lower-case one is found however the caller writes it.
    EXPECT_EQ(manager.GetPakState("B01.PAK"), 2);
    EXPECT_EQ(manager.GetPakState("b01.pak"), 2);
}

// A pak name is joined to the pak directory: names that leave it are refused.
TEST(PakManager, PakNamesMustStayInsideThePakDirectory) {
    TempDir dir(true);
    std::vector<PakLayout> paks = {
        {"sub/inner.pak", {{"in/file.txt", "inside"}}},
        {"../evil.pak", {{"evil/a.txt", "e"}}},
        {"sub\\..\\..\\evil2.pak", {{"evil/b.txt", "e"}}},
        {"/abs.pak", {{"evil/c.txt", "e"}}},
        {"\\abs2.pak", {{"evil/d.txt", "e"}}},
        {"C:\\drive.pak", {{"evil/e.txt", "e"}}},
        {"..", {{"evil/f.txt", "e"}}},
    };
    // All the names go into the index, so the refusals below come from their form and not from
    // being unknown. Just the first pak is written to disk.
    WritePakIndex(dir.str(), IndexOf(paks));
    ASSERT_TRUE(WritePak(dir.str() + "/pak", paks[0]));
    CPakManager manager;
    // Setup accepts an index with such names; the refusal comes when a pak is reported.
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));
    const std::string pakDir = PakDirOf(dir.str());
    EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), "sub/inner.pak"), 0);
    EXPECT_TRUE(manager.CheckFile("in/file.txt", FILETYPE_ANY));
    for (size_t i = 1; i < paks.size(); ++i) {
        const char* name = paks[i].name.c_str();
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.AddDownloadedPak(pakDir.c_str(), name), -1);
        // The " -- " after the name closes the match: the message for "../evil.pak" starts with
        // the same two dots but is not counted for "..".
        EXPECT_EQ(CountOf(ReadTodaysLog(dir.str()),
                          std::string("Error: Can't load pak to package, not found pak map! ") +
                              name + " -- "),
                  1u);
    }
    // Adds up the ready flags over the whole table, so a refused name that still made some record
    // ready would show as a sum above 1.
    int ready = 0;
    for (int i = 0; i < manager.GetPakCount(); ++i) ready += manager.GetRecord(i)->ready;
    EXPECT_EQ(ready, 1);
}

// Both paks are ready and hold the same name. The winner is the pak with the larger name hash,
// whatever order the index lists them in.
TEST(PakManager, LaterPakInTheTableWinsASharedFileName) {
    TempDir dir(true);
    std::vector<PakLayout> paks = {{"p1.pak", {{"same.txt", "from p1"}}},
                                 {"p2.pak", {{"same.txt", "from p2"}}}};
    ASSERT_TRUE(WritePakGame(dir.str(), paks));
    CPakManager manager;
    ASSERT_TRUE(SetUpFrom(manager, dir.str()));
    for (const PakLayout& pak : paks)
        manager.AddDownloadedPak(PakDirOf(dir.str()).c_str(), pak.name.c_str());
    // Works out the expected winner from the hashes, as the names alone do not tell which pak
    // comes later.
    const char* later = FileNameHash("p1.pak") > FileNameHash("p2.pak") ? "from p1" : "from p2";
    void* block = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(manager.DumpFile("same.txt", block, size), ZKPRESULT_OK);
    // The size bounds the string, so the comparison does not need a zero after the data.
    EXPECT_EQ(std::string(static_cast<char*>(block), size), later);
    // DumpFile hands the block over to the caller, who releases it with free.
    free(block);
}
