// Builds a package from a small asset tree in the current directory, reopens it, lists the
// members with their sizes and reads each back, comparing with the source files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZkPackage.h"

namespace fs = std::filesystem;

namespace {
// One source file and its reference contents. The path serves both as the file's place below the
// current directory and as the member name looked up after reopening.
struct Asset {
    const char* path;
    std::string bytes;
};

std::vector<Asset> MakeAssets() {
    std::string map;
    for (int row = 0; row < 40000; ++row) map += "tile " + std::to_string(row % 97) + "\n";
    std::string noise(3000000, '\0');
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed: each run makes the same bytes. Unsigned
    // overflow wraps by definition, and the top byte of the 32-bit state is taken.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return {
        {"assets/ui/main.ini", "[window]\nwidth=800\nheight=600\n"},
        {"assets/map/town.map", map},
        {"assets/sound/theme.raw", noise},  // 3,000,000 bytes: two blocks
        {"assets/empty.txt", ""},
    };
}

bool WriteAsset(const Asset& asset) {
    fs::create_directories(fs::path(asset.path).parent_path());
    std::ofstream out(asset.path, std::ios::binary | std::ios::trunc);
    out.write(asset.bytes.data(), static_cast<std::streamsize>(asset.bytes.size()));
    return static_cast<bool>(out);
}

// Hands the result back unchanged so that main can chain calls with ||. This relies on
// ZKPRESULT_OK being zero.
int Check(const char* what, int result) {
    printf("%-28s %s\n", what, result == ZKPRESULT_OK ? "ok" : "FAILED");
    if (result != ZKPRESULT_OK) printf("  result code %d\n", result);
    return result;
}
}  // namespace

int main() {
    std::vector<Asset> assets = MakeAssets();
    for (const Asset& asset : assets)
        if (!WriteAsset(asset)) {
            printf("cannot write %s\n", asset.path);
            return 1;
        }
    printf("asset tree: %zu files under assets/\n", assets.size());

    IZkPackage* package = ZkPackageCreate();
    if (!package) return 1;
    // The order matters: create, add, then save the index. The first nonzero result skips the
    // remaining steps and leads to the release.
    if (Check("create demo_pack", package->CreatePackage("demo_pack")) ||
        Check("add assets/", package->AddPath("assets")) ||
        Check("save index", package->SaveIndex())) {
        package->Release();
        return 1;
    }
    package->ClosePackage();
    printf("demo_pack.zpi %ju bytes, demo_pack.zpd %ju bytes\n",
           static_cast<uintmax_t>(fs::file_size("demo_pack.zpi")),
           static_cast<uintmax_t>(fs::file_size("demo_pack.zpd")));

    // The same object is used again after ClosePackage, now on the files just written, so the
    // members are read from disk.
    if (Check("reopen read-only", package->OpenPackage("demo_pack", 0))) {
        package->Release();
        return 1;
    }
    printf("%d members:\n", package->GetFileCount());
    int bad = 0;
    // Goes through the expected assets, not the package's members: a lost member is noticed, while
    // an extra one would show only in the count printed above.
    for (const Asset& asset : assets) {
        unsigned long size = 0;
        if (!package->CheckFile(asset.path, &size)) {
            printf("  %-24s missing\n", asset.path);
            ++bad;
            continue;
        }
        // The extra byte keeps the buffer from being empty for assets/empty.txt, whose size is 0,
        // so data() still points at real storage.
        std::vector<char> buffer(size + 1);
        // Passed by address, starting as the size CheckFile gave; its value after the call is what
        // gets compared.
        unsigned long got = size;
        int r = package->LoadFile(asset.path, buffer.data(), &got);
        // The string is built with an explicit length, so zero bytes inside the noise are compared
        // too and don't end it early.
        bool same = r == ZKPRESULT_OK && got == asset.bytes.size() &&
                    std::string(buffer.data(), got) == asset.bytes;
        printf("  %-24s %9lu bytes  %s\n", asset.path, size, same ? "read back identical" : "DIFFERS");
        if (!same) ++bad;
    }
    package->Release();
    printf("%s\n", bad ? "package demo FAILED" : "package demo: all members read back identical");
    return bad ? 1 : 0;
}
