// Windows only: the shipped ZkPackage.dll as a host built with MSVC sees it. Its functions
// are found under their MSVC decorated names, its interfaces are called through MSVC's slots
// with __thiscall, the sibling it loads is the one beside its own file, and a sibling that
// exports MSVC names alone is found by them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WdfArchiveWriter.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Export {
    std::string msvc;
    std::string mingw;
    std::string kind;  // "lib", "both" (also the sibling's) or "variant"
};

std::vector<Export> ReadExportTable() {
    std::vector<Export> table;
    std::ifstream in(ZK_EXPORTS_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '?') continue;
        std::istringstream fields(line);
        Export e;
        fields >> e.msvc >> e.mingw >> e.kind;
        table.push_back(e);
    }
    return table;
}

std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The library loaded from a directory of its own, with a sibling beside it, while the
// current directory holds a decoy sibling that lacks ZkFTell (loading it ends the process).
class WindowsDll : public ::testing::Test {
protected:
    WindowsDll() {
        fs::copy_file(std::string(ZK_BRIDGE_CASES) + "/no_tell/ZkPackageWdf.dll",
                      cwd / "ZkPackageWdf.dll");
        fs::copy_file(ZK_PACKAGE_DLL, lib / "ZkPackage.dll");
        fs::copy_file(ZK_SIBLING_FILE, lib / "ZkPackageWdf.dll");
        WriteFileBytes(data / "ui/a.ini", "loose-file");
        zkwdf::WriteArchive(data / "sound.wdf", {{"snd/a.wav", "0123456789"}});
        dll = LoadLibraryA((lib / "ZkPackage.dll").c_str());
    }
    ~WindowsDll() override {
        if (dll) FreeLibrary(dll);
    }

    // A function of the library found by its MSVC decorated name.
    template <typename Fn>
    Fn Get(const char* msvcName) {
        // Through void*, as GetProcAddress's own type is a placeholder.
        Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, msvcName)));
        EXPECT_NE(fn, nullptr) << msvcName;
        return fn;
    }

    TempDir cwd{true};
    TempDir lib;
    TempDir data;
    HMODULE dll = nullptr;
};

TEST_F(WindowsDll, EveryFunctionIsExportedUnderItsMsvcAndItsMingwName) {
    ASSERT_NE(dll, nullptr);
    std::vector<Export> table = ReadExportTable();
    ASSERT_FALSE(table.empty()) << ZK_EXPORTS_TABLE;
    for (const Export& e : table) {
        FARPROC msvc = GetProcAddress(dll, e.msvc.c_str());
        if (e.kind == "variant") {
            EXPECT_EQ(msvc, nullptr) << e.msvc << ": only the sibling may have a variant";
            continue;
        }
        EXPECT_NE(msvc, nullptr) << e.msvc;
        EXPECT_EQ(msvc, GetProcAddress(dll, e.mingw.c_str())) << e.msvc << " is not " << e.mingw;
    }
}

TEST_F(WindowsDll, FileApiThroughMsvcNamesWithTheSiblingBesideTheLibrary) {
    ASSERT_NE(dll, nullptr);
    auto version = Get<unsigned long (*)()>("?ZkFGetVersion@@YAKXZ");
    auto init = Get<ZKPRESULT (*)(const char*, const char*)>("?ZkPackagesInit@@YA?AW4ZKPRESULT@@PBD0@Z");
    auto openArchive = Get<ZKPRESULT (*)(const char*)>("?ZkPackagesOpen@@YA?AW4ZKPRESULT@@PBD@Z");
    auto open = Get<ZKPRESULT (*)(const char*, void*&)>("?ZkFOpen@@YA?AW4ZKPRESULT@@PBDAAPAX@Z");
    auto read = Get<int (*)(void*, unsigned long, unsigned long, void*)>("?ZKFRead@@YAHPAXKK0@Z");
    auto tell = Get<unsigned long (*)(void*)>("?ZkFTell@@YAKPAX@Z");
    auto length = Get<unsigned long (*)(void*)>("?ZkFGetLen@@YAKPAX@Z");
    auto close = Get<ZKPRESULT (*)(void*)>("?ZkFClose@@YA?AW4ZKPRESULT@@PAX@Z");
    auto shutdown = Get<ZKPRESULT (*)()>("?ZkPackagesShutdown@@YA?AW4ZKPRESULT@@XZ");
    ASSERT_FALSE(::testing::Test::HasFailure());

    EXPECT_EQ(version(), 20100511u);
    std::string base = data.str();
    ASSERT_EQ(init(base.c_str(), base.c_str()), ZKPRESULT_OK);
    ASSERT_EQ(openArchive("sound.wdf"), ZKPRESULT_OK);
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {{"ui/a.ini", "loose-file"}, {"snd/a.wav", "0123456789"}};
    for (const Case& c : cases) {
        void* handle = nullptr;
        ASSERT_EQ(open(c.name, handle), ZKPRESULT_OK) << c.name;
        char buffer[32] = {0};
        EXPECT_EQ(read(buffer, 1, length(handle), handle), static_cast<int>(strlen(c.content)));
        EXPECT_STREQ(buffer, c.content);
        EXPECT_EQ(tell(handle), strlen(c.content));
        EXPECT_EQ(close(handle), ZKPRESULT_OK);
    }
    // Failed counts and positions as the API gives them on Windows.
    int notAHandle = 0;
    EXPECT_EQ(tell(&notAHandle), 4294967295u);
    EXPECT_EQ(length(&notAHandle), 4294967295u);
    char buffer[4];
    EXPECT_EQ(read(buffer, 1, 4, &notAHandle), -1);

    // The sibling came from beside the library's own file, not from the current directory.
    EXPECT_NE(GetModuleHandleA(Backslashed(lib / "ZkPackageWdf.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA(Backslashed(cwd / "ZkPackageWdf.dll").c_str()), nullptr);
    EXPECT_EQ(shutdown(), ZKPRESULT_OK);
}

// What an MSVC host does with an interface: slot i of the table, this in ECX.
template <typename Ret, typename... Args>
Ret Slot(void* object, int slot, Args... args) {
    using Fn = Ret(__thiscall*)(void*, Args...);
    Fn fn = reinterpret_cast<Fn*>(*static_cast<void**>(object))[slot];
    return fn(object, args...);
}

TEST_F(WindowsDll, InterfacesKeepMsvcSlotsAndThiscall) {
    ASSERT_NE(dll, nullptr);
    auto createPack = Get<void* (*)()>("?DataPackCreate@@YAPAVIDataPack@@XZ");
    auto createPackage = Get<void* (*)()>("?ZkPackageCreate@@YAPAVIZkPackage@@XZ");
    auto pakManager = Get<void* (*)()>("?PakPackManagerGet@@YAPAVIPakPackManager@@XZ");
    ASSERT_FALSE(::testing::Test::HasFailure());
    WriteFileBytes(data / "src", "packed through the slots");
    std::string dir = data.str() + "\\";
    std::string src = data / "src";

    // IDataPack: 0 Release, 1 GetName, 2 SetName, 3 LoadPack, 5 GetFileCount,
    // 6 GetFileName, 7 GetFileLoader, 8 AddFile, 10 SavePack.
    void* pack = createPack();
    ASSERT_NE(pack, nullptr);
    Slot<void>(pack, 2, "p.pak");
    EXPECT_STREQ(Slot<const char*>(pack, 1), "p.pak");
    EXPECT_TRUE(Slot<bool>(pack, 8, "in", src.c_str()));
    EXPECT_TRUE(Slot<bool>(pack, 10, dir.c_str()));
    ASSERT_TRUE(Slot<bool>(pack, 3, dir.c_str()));
    EXPECT_EQ(Slot<uint32_t>(pack, 5), 1u);
    EXPECT_STREQ(Slot<const char*>(pack, 6, 0), "in");
    // IDataFileLoader: 0 GetFileSize, 1 LoadFile.
    void* loader = Slot<void*>(pack, 7);
    ASSERT_NE(loader, nullptr);
    unsigned long size = 0;
    ASSERT_TRUE(Slot<bool>(loader, 0, "in", &size));
    EXPECT_EQ(size, 24u);
    char bytes[32] = {0};
    EXPECT_TRUE(Slot<bool>(loader, 1, "in", static_cast<void*>(bytes), size));
    EXPECT_STREQ(bytes, "packed through the slots");
    // The pack's own operations follow MSVC's one destructor slot (11): 12 ClearFiles,
    // 13 FindFile (the record starts with the size), 17 OpenPackFile, 18 ReleasePackFile.
    void* info = Slot<void*>(pack, 13, "in");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(info), 24u);
    EXPECT_EQ(Slot<void*>(pack, 13, "none"), nullptr);
    EXPECT_NE(Slot<FILE*>(pack, 17), nullptr);
    Slot<void>(pack, 18);
    Slot<void>(pack, 12);
    EXPECT_EQ(Slot<uint32_t>(pack, 5), 0u);
    Slot<void>(pack, 0);

    // IZkPackage: 0 Release, 1 CheckFile, 2 CreatePackage, 10 GetFileCount.
    void* package = createPackage();
    ASSERT_NE(package, nullptr);
    std::string name = data / "pkg";
    EXPECT_EQ(Slot<int>(package, 2, name.c_str()), ZKPRESULT_OK);
    EXPECT_EQ(Slot<int>(package, 10), 0);
    EXPECT_FALSE(Slot<bool>(package, 1, "none", static_cast<unsigned long*>(nullptr)));
    EXPECT_EQ(Slot<int>(package, 0), ZKPRESULT_OK);
    EXPECT_TRUE(fs::exists(data / "pkg.zpd"));

    // IPakPackManager: 1 IsSetUp, 3 GetPakState, before any set-up.
    void* manager = pakManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(Slot<bool>(manager, 1));
    EXPECT_EQ(Slot<int>(manager, 3, "none.pak"), -1);
}

TEST(WindowsBridge, SiblingWithOnlyMsvcNamesIsFoundByThem) {
    std::string cases = ZK_BRIDGE_CASES;
    // The premise: this sibling has no mingw names, and its variants instead of first forms.
    HMODULE sibling = LoadLibraryA(Backslashed(cases + "/msvc_names/ZkPackageWdf.dll").c_str());
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(GetProcAddress(sibling, "_Z7ZkFOpenPKcRPv"), nullptr);
    EXPECT_NE(GetProcAddress(sibling, "?ZkFOpen@@YA?AW4ZKPRESULT@@PBDAAPAX@Z"), nullptr);
    EXPECT_EQ(GetProcAddress(sibling, "?ZKFRead@@YAHPAXKK0@Z"), nullptr);
    EXPECT_NE(GetProcAddress(sibling, "?ZKFRead@@YAJPAXKK0@Z"), nullptr);
    EXPECT_NE(GetProcAddress(sibling, "?ZkFSeek@@YA_NPAXJW4ZKSEEKMODE@@@Z"), nullptr);
    FreeLibrary(sibling);

    TempDir cwd;
    ASSERT_TRUE(zkwdf::WriteArchive(cwd / "a.wdf", {{"m.txt", "abcdefgh"}}));
    std::string out;
    ASSERT_EQ(RunProgram(cwd.str(), cases + "/msvc_names/bridge_host", {"open", "a.wdf", "m.txt"}, &out), 0);
    EXPECT_EQ(out, "archive=0 open=0 seek=1 tell=3 read=5 data=defgh\n");
}

// FindFirstFileA answers path queries: patterns match, a trailing separator does not.
TEST(WindowsPaths, QueryPathInfoAsFindFirstFileAnswers) {
    TempDir dir;
    WriteFileBytes(dir / "sub/file.bin", std::string(77, 'x'));
    std::string base = Backslashed(dir.str());
    struct Case {
        std::string path;
        bool found;
        bool isDirectory;
        unsigned long size;
    } cases[] = {
        {base + "\\sub\\file.bin", true, false, 77},
        {base + "\\sub\\*.bin", true, false, 77},
        {base + "\\sub\\fi?e.bin", true, false, 77},
        {base + "\\sub", true, true, 0},
        {base + "\\sub\\", false, false, 0},
        {base + "\\sub\\*.txt", false, false, 0},
    };
    for (const Case& c : cases) {
        bool isDirectory = !c.isDirectory;
        unsigned long size = 12345;
        ASSERT_EQ(QueryPathInfo(c.path.c_str(), &isDirectory, &size), c.found) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
}

}  // namespace
