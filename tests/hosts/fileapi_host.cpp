// A host that knows only ZkPackage.h and the shared library: it makes a loose file, a
// package and a sibling archive in a fresh directory and reads one file from each.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ZkPackage.h"
#include "WdfArchiveWriter.h"

namespace fs = std::filesystem;

namespace {

int g_failures = 0;

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every way the API hands the file out gives the same bytes.
void ExpectFile(const char* name, const std::string& bytes) {
    void* handle = nullptr;
    Expect(ZkFOpen(name, handle) == ZKPRESULT_OK, std::string("ZkFOpen ") + name);
    Expect(ZkFGetLen(handle) == bytes.size(), std::string("ZkFGetLen ") + name);
    std::string got(bytes.size(), '\0');
    Expect(ZKFRead(&got[0], 1, got.size(), handle) == static_cast<int>(got.size()) && got == bytes,
           std::string("ZKFRead ") + name);
    Expect(ZkFTell(handle) == bytes.size(), std::string("ZkFTell ") + name);
    Expect(ZkFClose(handle) == ZKPRESULT_OK, std::string("ZkFClose ") + name);
    Expect(ZkFClose(handle) == ZKPRESULT_NOTOPEN, std::string("second ZkFClose ") + name);
    void* block = nullptr;
    unsigned long size = 0;
    Expect(ZkFDump(name, block, size) == ZKPRESULT_OK && size == bytes.size() &&
               std::string(static_cast<char*>(block), size) == bytes,
           std::string("ZkFDump ") + name);
    ZkFUndump(block);
    Expect(ZkFCheck(name, FILETYPE_ANY), std::string("ZkFCheck ") + name);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The second run (this program again, with the work directory): it records its reads and
// ends without stopping, so that the end of the process completes the list.
int RecordUntilExit(const fs::path& work) {
    static std::string dir1 = (work / "base1").string();
    static std::string dir2 = (work / "base2").string();
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
    ZkPackagesOpen("data/pack");
    if (ZkFRecordReads((work / "order.txt").string().c_str()) != ZKPRESULT_OK) return 1;
    void* block = nullptr;
    unsigned long size = 0;
    for (const char* name : {"Maps\\M.bin", "ui/a.ini", "maps/m.bin"}) {
        if (ZkFDump(name, block, size) != ZKPRESULT_OK) return 1;
        ZkFUndump(block);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--record-until-exit") return RecordUntilExit(argv[2]);
    const std::string self = fs::absolute(argv[0]).string();  // before the directory changes
    fs::path work = fs::temp_directory_path() / ("zkhost-" + std::to_string(std::random_device()()));
    fs::create_directories(work / "base1" / "data");
    fs::create_directories(work / "base2");
    const std::string loose = "[ui]\nscale=2\n";
    const std::string packed(300000, 'p');
    const std::string archived = "RIFF....WAVE";
    Write(work / "base2" / "ui" / "a.ini", loose);
    Write(work / "stage" / "maps" / "m.bin", packed);

    static std::string dir1 = (work / "base1").string();
    static std::string dir2 = (work / "base2").string();
    Expect(ZkPackagesInit(dir1.c_str(), dir2.c_str()) == ZKPRESULT_OK, "ZkPackagesInit");
    // A package name is composed under the base directories: this one lands in base1.
    fs::current_path(work / "stage");
    IZkPackage* package = ZkPackageCreate();
    Expect(package->CreatePackage("data/pack") == ZKPRESULT_OK, "CreatePackage");
    Expect(package->AddPath("maps/m.bin") == ZKPRESULT_OK, "AddPath");
    package->ClosePackage();
    package->Release();
    fs::current_path(work);
    Expect(zkwdf::WriteArchive((work / "base2" / "sound.wdf").string(), {{"snd/a.wav", archived}}),
           "WriteArchive");
    Expect(ZkPackagesOpen("data/pack") == ZKPRESULT_OK, "ZkPackagesOpen data/pack");
    Expect(ZkPackagesOpen("sound.wdf") == ZKPRESULT_OK, "ZkPackagesOpen sound.wdf");
    ExpectFile("UI\\A.INI", loose);
    ExpectFile("maps/m.bin", packed);
    ExpectFile("snd/a.wav", archived);
    Expect(ZkFGetVersion() == 20100511, "ZkFGetVersion");
    Expect(ZkPackagesShutdown() == ZKPRESULT_OK, "ZkPackagesShutdown");
    std::string again = "\"" + self + "\" --record-until-exit \"" + work.string() + "\"";
#ifdef _WIN32
    again = "\"" + again + "\"";  // cmd takes the outer quotes off a line that starts with one
#endif
    Expect(std::system(again.c_str()) == 0, "a second run that records its reads");
    Expect(ReadAll(work / "order.txt") == "maps/m.bin\nui/a.ini\n", "the list completed at exit");

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    if (g_failures == 0) printf("host read a loose file, a packed member and an archive member\n");
    return g_failures == 0 ? 0 : 1;
}
