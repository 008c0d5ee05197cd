// Makes a sample game tree in the current directory (loose files in both base directories,
// two packages with priorities, a sibling archive) and resolves names through ZkFOpen,
// showing which store answered and what was read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ZkPackage.h"
#include "../../sibling/WdfArchiveWriter.h"

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One place a file can come from, in the order the library searches them.
struct Store {
    std::string label;
    // Not owned: the list must outlive the Store, as the constants in main do.
    const Files* files;
};

bool Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A package name (under the first base directory) made from files staged under stage.
bool MakePackage(const char* name, const fs::path& stage, const Files& files) {
    // Staging comes before the change of directory, so a failed write can return at once with
    // nothing to restore.
    for (const auto& f : files)
        if (!Write(stage / f.first, f.second)) return false;
    fs::path previous = fs::current_path();
    // AddPath gets names such as map/town.map relative to the current directory, so the stage has
    // to be current while members are added. The stage path must be absolute or already valid from
    // here.
    fs::current_path(stage);
    IZkPackage* package = ZkPackageCreate();
    bool ok = package && package->CreatePackage(name) == ZKPRESULT_OK;
    // After the first failure ok stays false and no more files are added, but the package is still
    // closed and released and the directory restored below.
    for (const auto& f : files) ok = ok && package->AddPath(f.first.c_str()) == ZKPRESULT_OK;
    if (package) {
        package->ClosePackage();
        package->Release();
    }
    fs::current_path(previous);
    return ok;
}

// Keeps a table row on one line: at most 28 bytes, with line breaks shown as bars. The 20 bytes of
// base2's main.ini become "[window]|width=1024|", while the forest map is cut and gets "...".
std::string Shown(const std::string& bytes) {
    std::string s = bytes.substr(0, 28);
    for (char& c : s)
        if (c == '\n') c = '|';
    return bytes.size() > 28 ? s + "..." : s;
}

}  // namespace

int main() {
    // Absolute, because MakePackage changes the current directory while these paths are in use.
    const fs::path game = fs::absolute("game");
    const fs::path base1 = game / "base1", base2 = game / "base2";
    // ui/main.ini and map/town.map each occur in three stores with different contents, so the
    // bytes read tell which store answered.
    const Files loose2 = {{"ui/main.ini", "[window]\nwidth=1024\n"}};
    const Files loose1 = {{"ui/main.ini", "[window]\nwidth=640\n"}, {"cfg/keys.txt", "jump=space\n"}};
    const Files common = {{"map/town.map", "town v1"}, {"map/forest.map", std::string(2500000, 'f')},
                          {"ui/main.ini", "packed ini"}};
    const Files patch = {{"map/town.map", "town v2 (patched)"}};
    const Files audio = {{"sound/theme.wav", "RIFF....WAVEfmt "}, {"map/town.map", "never seen"}};

    bool ok = true;
    for (const auto& f : loose2) ok = ok && Write(base2 / f.first, f.second);
    for (const auto& f : loose1) ok = ok && Write(base1 / f.first, f.second);
    // Static, so the pointers given to ZkPackagesInit stay valid until the program ends.
    static const std::string dir1 = base1.string(), dir2 = base2.string();
    fs::create_directories(base1 / "data");
    // Has to come before MakePackage, whose package names are resolved under the first base
    // directory.
    ZkPackagesInit(dir1.c_str(), dir2.c_str());
    ok = ok && MakePackage("data/common", game / "stage-common", common);
    ok = ok && MakePackage("data/patch", game / "stage-patch", patch);
    ok = ok && zkwdf::WriteArchive((base2 / "audio.wdf").string(), audio);
    if (!ok) {
        printf("cannot make the sample tree\n");
        return 1;
    }

    // The patch is searched before the common package because of its smaller priority.
    ZkPackagesSetPriority("data/common.zpd", 20);
    ZkPackagesSetPriority("data/patch.zpd", 10);
    // A bitwise or rather than a logical one, so that all three opens run even if one fails. A
    // failure is only printed here; the lookups below then count the names that went wrong.
    int opened = ZkPackagesOpen("data/common.zpd") | ZkPackagesOpen("data/patch.zpd") |
                 ZkPackagesOpen("audio.wdf");
    printf("sample tree in %s: base1, base2, data/common (priority 20), data/patch "
           "(priority 10), audio.wdf%s\n\n",
           game.string().c_str(), opened == ZKPRESULT_OK ? "" : " (an open FAILED)");

    // The expected search order, written by hand: base2 before base1, then packages by rising
    // priority number, then the sibling. It must be kept in step with the priorities set above.
    const std::vector<Store> order = {{"loose, base2", &loose2},
                                      {"loose, base1", &loose1},
                                      {"package data/patch", &patch},
                                      {"package data/common", &common},
                                      {"sibling audio.wdf", &audio}};

    printf("%-17s %-20s %-7s %8s  %s\n", "name", "answered by", "ZkFOpen", "length", "read");
    int failures = 0;
    for (const char* name : {"ui/main.ini", "cfg/keys.txt", "map/town.map", "map/forest.map",
                             "sound/theme.wav", "ui/missing.ini"}) {
        // The first store in the search order that holds the name should answer.
        std::string store = "-", expected;
        // For map/town.map neither loose list matches, so data/patch gives "town v2 (patched)" and
        // the loop ends before common and audio. For ui/missing.ini the store stays "-" and
        // expected stays empty.
        for (const Store& s : order) {
            for (const auto& f : *s.files)
                if (f.first == name) {
                    store = s.label;
                    expected = f.second;
                }
            if (store != "-") break;
        }
        void* handle = nullptr;
        ZKPRESULT result = ZkFOpen(name, handle);
        std::string bytes;
        unsigned long length = 0;
        if (result == ZKPRESULT_OK) {
            length = ZkFGetLen(handle);
            bytes.resize(length);
            // With an item size of 1 the returned count is in bytes, so a full read equals length.
            if (ZKFRead(&bytes[0], 1, length, handle) != static_cast<int>(length)) ++failures;
            ZkFClose(handle);
        }
        // The open must succeed exactly when some store holds the name. For a missing name both
        // strings are empty, so the comparison holds. One name may count twice, which is harmless
        // as only zero or not matters.
        if ((result == ZKPRESULT_OK) != (store != "-") || bytes != expected) ++failures;
        // The store shown is the one worked out from the lists, not one reported by the library;
        // matching bytes are what confirm it.
        printf("%-17s %-20s %-7s %8lu  %s\n", name, store.c_str(),
               result == ZKPRESULT_OK ? "ok" : "missing", length, Shown(bytes).c_str());
    }
    ZkPackagesShutdown();
    printf("\n%s\n", failures ? "some reads FAILED" : "every name read as expected");
    return failures ? 1 : 0;
}
