// Seeds of the fuzz targets: small valid files of every reader, written by the library's
// own writers (packages, data packs) or by the test fixtures' builders.
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "common/BaseDirs.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/PackageInput.h"
#include "support/DataPackBytes.h"
#include "support/PakGame.h"
#include "PakIndexWriter.h"
#include "support/TempDir.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A package of the given members; replaced names are added twice, leaving free spans.
// interrupted: the data file compacted beside the index from before the compaction, as a
// crash between replacing the data file and the index leaves them.
std::string PackageOf(const Files& members, const Files& replacements = {},
                      bool interrupted = false) {
    TempDir dir(true);
    const std::string base = dir.str();
    SetBaseDirs(base.c_str(), base.c_str());
    IZkPackage* package = ZkPackageCreate();
    package->CreatePackage("seed");
    for (const Files* list : {&members, &replacements}) {
        for (const auto& [name, bytes] : *list) {
            WriteFileBytes(dir / name, bytes);
            package->AddPath(name.c_str());
        }
    }
    package->SaveIndex();
    const std::string index = ReadFileBytes(dir / "seed.zpi");
    if (interrupted) {
        unsigned long progress = 0;
        while (package->CompactStep(&progress, nullptr) == ZKPRESULT_OK) {
        }
    }
    package->Release();
    SetBaseDirs("", "");
    return PackageInput(index, ReadFileBytes(dir / "seed.zpd"));
}

}  // namespace

std::vector<std::string> PackageSeeds() {
    return {
        PackageOf({}),
        PackageOf({{"a.txt", "alpha"}, {"empty", ""}, {"dir/b.bin", MakeBytes(3000, 1, false)}}),
        PackageOf({{"x.ini", "[x]\nkey=1\n"}, {"y.dat", MakeBytes(20000, 2)}},
                  {{"x.ini", "[x]\nkey=22\n"}}),
        PackageOf({{"a.bin", MakeBytes(900, 3, false)}, {"b.txt", "bee"}, {"c.dat", MakeBytes(5000, 4)}},
                  {{"a.bin", "a shorter a"}}, true),
    };
}

std::vector<std::string> DataPackSeeds() {
    return {
        BuildPack({}),
        BuildPack({{"a.txt", ""}}),
        BuildPack({{"B", "bee"}, {"a", "a"}, {"ab", MakeBytes(4000, 3)}}),
        BuildPack({{"ui/panel.ini", "[panel]\nw=10\n"}, {"data/x.bin", MakeBytes(2000, 4, false)}}),
    };
}

std::vector<std::string> PakIndexSeeds() {
    PakIndexWriter empty;
    PakIndexWriter two;
    two.Category(1).Pak("a01.pak").File("ui/a.ini").File("ui/b.ini");
    two.Category(7).Pak("a02.pak").File("map/m.bin").Pak("a03.pak");
    PakIndexWriter duplicates;
    duplicates.Category(2).Pak("a01.pak").File("x.txt").File("y.txt", FileNameHash("x.txt"));
    duplicates.Pak("a01.pak").File("x.txt");
    return {empty.Bytes(), two.Bytes(), duplicates.Bytes()};
}

std::vector<std::string> DownloadListSeeds() {
    return {
        "a01.pak[1]\nnotes.txt[2]\na02.pak\n",
        "A01.PAK[x]\nreadme[x]\nb03.pak[]\r\n",
        "a02.pak[1]\r\na01.pak[2]\r\n" + std::string(300, 'z') + ".pak[3]\n",
    };
}

const std::vector<FuzzPak>& DownloadListGamePaks() {
    static const std::vector<FuzzPak> paks = {
        {"a01.pak", {{"ui/a.ini", "[a]\n"}, {"ui/big.bin", MakeBytes(5000, 5)}}},
        {"a02.pak", {{"map/m.bin", MakeBytes(700, 6, false)}, {"map/empty", ""}}},
        {"B03.PAK", {{"snd/s.wav", "RIFF"}}},
        {"readme", {{"doc/readme.txt", "read me"}}},
    };
    return paks;
}
