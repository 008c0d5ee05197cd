// A pak arriving while the program runs. In the current directory the demo makes a game
// directory with a category index, two paks and a download list that names only the first,
// and a sibling archive that holds a file of the second pak under the same name. The file
// first comes from the sibling; once the host reports the second pak as downloaded, the
// same name is served from the pak.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../sibling/WdfArchiveWriter.h"
#include "PakIndexWriter.h"
#include "ZkPackage.h"

namespace fs = std::filesystem;

namespace {

struct Member {
    std::string name;
    std::string bytes;
};
struct Pak {
    std::string name;
    std::vector<Member> files;
};

bool WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The category index, written by zkpack's index writer: one category of pak records, each
// with its file names and their hashes.
std::string IndexBytes(const std::vector<Pak>& paks) {
    PakIndexWriter index;
    index.Category(1);
    for (const Pak& pak : paks) {
        index.Pak(pak.name);
        for (const Member& f : pak.files) index.File(f.name);
    }
    return index.Bytes();
}

// Writes the pak with the library's own data pack writer.
bool WritePak(const fs::path& pakDir, const Pak& pak) {
    fs::create_directories(pakDir);
    IDataPack* pack = DataPackCreate();
    if (!pack) return false;
    pack->SetName(pak.name.c_str());
    bool ok = true;
    for (size_t i = 0; ok && i < pak.files.size(); ++i) {
        fs::path source = fs::path("staging") / std::to_string(i);
        ok = WriteFile(source, pak.files[i].bytes) &&
             pack->AddFile(pak.files[i].name.c_str(), source.string().c_str());
    }
    ok = ok && pack->SavePack(pakDir.string().c_str());
    pack->Release();
    fs::remove_all("staging");
    return ok;
}

std::string ReadWhole(const char* name, ZKPRESULT& result) {
    void* handle = nullptr;
    result = ZkFOpen(name, handle);
    if (result != ZKPRESULT_OK) return std::string();
    std::string bytes(ZkFGetLen(handle), '\0');
    int got = bytes.empty() ? 0 : ZKFRead(&bytes[0], 1, static_cast<unsigned long>(bytes.size()), handle);
    ZkFClose(handle);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

int failures = 0;

void Expect(bool ok, const char* what) {
    printf("  %-58s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) ++failures;
}

void Show(const char* name, const std::string& expected) {
    ZKPRESULT result;
    std::string bytes = ReadWhole(name, result);
    printf("  ZkFOpen(%s) -> %d: \"%s\"\n", name, result, bytes.c_str());
    Expect(result == ZKPRESULT_OK && bytes == expected, "  served as expected");
}

}  // namespace

int main() {
    const std::vector<Pak> paks = {
        {"ui.pak", {{"ui/title.txt", "title screen, from ui.pak"}}},
        {"maps.pak", {{"maps/town.txt", "town map, from maps.pak"},
                      {"maps/field.txt", "field map, from maps.pak"}}},
    };
    fs::create_directories("base1");
    fs::create_directories("base2");
    ZkPackagesInit("base1", "base2");

    printf("sibling archive base2/late.wdf holds maps/town.txt\n");
    if (!zkwdf::WriteArchive("base2/late.wdf", {{"maps/town.txt", "town map, from late.wdf"}}))
        return 1;
    Expect(ZkPackagesOpen("late.wdf") == ZKPRESULT_OK, "ZkPackagesOpen(late.wdf)");

    printf("game directory: category index, ui.pak and maps.pak, download list naming ui.pak\n");
    bool written = WriteFile("game/PXCategroy/pak_index.dat", IndexBytes(paks)) &&
                   WritePak("game/pak", paks[0]) && WritePak("game/pak", paks[1]) &&
                   WriteFile("game/pak/localdownloadlist.dat", "ui.pak[done]\n");
    if (!written) {
        printf("cannot write the game directory\n");
        return 1;
    }
    Expect(SetupPakManager("game"), "SetupPakManager(game)");
    for (int i = 0; i < GetPakCount(); ++i)
        printf("  pak %d: ready %s, name \"%s\", directory \"%s\"\n", i,
               GetPakIsReady(i) ? "yes" : "no", GetPakName(i), GetPakPath(i));

    printf("before maps.pak is reported:\n");
    Show("ui/title.txt", "title screen, from ui.pak");
    Show("maps/town.txt", "town map, from late.wdf");
    Expect(!ZkFCheck("maps/field.txt", FILETYPE_ANY), "ZkFCheck(maps/field.txt) is false");

    IPakPackManager* manager = PakPackManagerGet();
    Expect(manager && manager->GetPakState("maps.pak") == 2, "maps.pak known, not ready");
    int added = manager ? manager->AddDownloadedPak("game\\pak", "maps.pak") : -1;
    printf("AddDownloadedPak(game\\pak, maps.pak) -> %d\n", added);
    Expect(added == 0, "maps.pak made ready");

    printf("after maps.pak is reported:\n");
    Show("maps/town.txt", "town map, from maps.pak");
    Show("maps/field.txt", "field map, from maps.pak");
    Expect(manager && manager->GetPakState("maps.pak") == 1, "maps.pak loaded on first use");

    DumpFileDescMgrStatus();
    ZkPackagesShutdown();
    printf("%s\n", failures ? "pak demo FAILED" : "pak demo done");
    return failures ? 1 : 0;
}
