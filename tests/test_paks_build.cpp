// Making a game's paks: the layout file, paks build (the paks, the category index and the
// publish manifest, the same bytes on any number of workers) and paks verify.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "PakIndexWriter.h"
#include "PakLayout.h"
#include "PakManifest.h"
#include "PaksBuild.h"
#include "PaksVerify.h"
#include "Sha256.h"
#include "support/FileApiFixture.h"

namespace fs = std::filesystem;

namespace {

// Pairs of different names with the same FileNameHash (found by a search over random names).
const std::pair<std::string, std::string> kFileHashTwins = {"t/iebrvwpr.txt", "t/aonivgdy.txt"};
// The same for two pak names. The refusal test first asserts that both pairs still collide, so a
// changed hash function fails there instead of looking like a layout wrongly accepted.
const std::pair<std::string, std::string> kPakHashTwins = {"stcmektk.pak", "bolvbyis.pak"};

// Gives the digest as hex text, the form ManifestEntry::sha256 holds, so the two can be compared
// directly and Republish can store the result as it is.
std::string Digest(const std::string& bytes) {
    Sha256 sum;
    sum.Update(bytes.data(), bytes.size());
    return sum.HexDigest();
}

// The bytes ZkFDump loads for name ("<none>" when it cannot).
std::string Dumped(const std::string& name) {
    void* data = nullptr;
    unsigned long size = 0;
    if (ZkFDump(name.c_str(), data, size) != ZKPRESULT_OK) return "<none>";
    std::string bytes(static_cast<char*>(data), size);
    // The bytes are copied into the string before this call gives the block back.
    ZkFUndump(data);
    return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts all problems into one text, so a wanted part may be found in whichever line holds it and a
// failure message shows the whole list.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Holds a source tree and the game built from it, both below the fixture's root. Build reads
// src/layout.txt and writes to the target it is given; VerifyProblems and Republish work on game.
class PaksBuildTest : public FileApiFixture {
public:  // the damage of the verify cases works on the fixture
    PaksBuildTest() : src(root / "src"), game(root / "game") {}

    // The name is relative to src. Writing a name again replaces the file, which is how tests swap
    // in another layout.txt or new contents after WriteSources.
    void Source(const std::string& name, const std::string& bytes) { WriteFileBytes(src + "/" + name, bytes); }
    // The sources of a small game: mixed-case trees, a dot directory, files of several sizes.
    void WriteSources() {
        // The second argument of MakeBytes differs from file to file, so contents that end up
        // under the wrong name are noticed. The capitals here must come out as data/ui in the
        // paks.
        Source("Data/UI/Panel1.txt", MakeBytes(5000, 1));
        Source("Data/UI/panel2.txt", MakeBytes(10, 2));
        Source("Data/UI/.svn/entries", "left out");
        Source("Data/UI/Deep/more.bin", MakeBytes(70000, 3, false));
        Source("maps/town.map", MakeBytes(300000, 4));
        // An empty file must still get its place in the pak and in the index.
        Source("maps/field.map", "");
        Source("sound/a.wav", MakeBytes(2000, 5, false));
        // The layout mixes the accepted forms: comments on their own line and after a path,
        // indentation, a blank line, a backslash, a CRLF ending, whole directories and single
        // files. Category 7 stands before 2, so an index sorted by category number would not match
        // the expected one.
        Source("layout.txt",
               "# the layout of the demo game\n"
               "category 7\n"
               "pak ui.pak\n"
               "  Data/UI      # every file below it\n"
               "\n"
               "category 2\n"
               "pak Maps.PAK\n"
               "maps/town.map\n"
               "maps\\field.map\r\n"
               "maps/town.map\n"  // listed twice: one file
               "pak sound.pak\n"
               "sound\n");
    }
    // Keyed by the names a client asks for: lower case with forward slashes. The MakeBytes
    // arguments repeat those of WriteSources, so the two must be changed together. The .svn file
    // has no entry.
    std::map<std::string, std::string> Expected() const {
        return {{"data/ui/panel1.txt", MakeBytes(5000, 1)},
                {"data/ui/panel2.txt", MakeBytes(10, 2)},
                {"data/ui/deep/more.bin", MakeBytes(70000, 3, false)},
                {"maps/town.map", MakeBytes(300000, 4)},
                {"maps/field.map", ""},
                {"sound/a.wav", MakeBytes(2000, 5, false)}};
    }
    // A layout that cannot be read stops at the &&, so BuildPaks does not run and the target stays
    // untouched. The error text comes from whichever of the two steps failed.
    bool Build(const std::string& target, int workers, std::string& error) {
        PakGameLayout layout;
        PaksBuildResult result;
        return ReadPakLayout(src + "/layout.txt", layout, error) && BuildPaks(target, layout, workers, result, error);
    }
    // Writes the sources afresh on each call, which undoes changes a test made to them. The ASSERT
    // needs a void function, and its failure returns from here alone: the calling test goes on.
    void BuildGame() {
        WriteSources();
        std::string error;
        ASSERT_TRUE(Build(game, 3, error)) << error;
    }
    // Verifies the game anew on each call and also checks that the returned flag agrees with the
    // problem list. In EXPECT_TRUE(VerifyProblems().empty()) << Joined(VerifyProblems()) the
    // second run happens only when the first found something.
    std::vector<std::string> VerifyProblems() {
        PaksVerifyResult result;
        bool ok = VerifyPaks(game, result);
        EXPECT_EQ(ok, result.problems.empty());
        return result.problems;
    }
    // Puts the entry of path in the manifest in line with the file as it is now.
    void Republish(const std::string& path) {
        std::vector<ManifestEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadManifest(game + "/pak/manifest.txt", entries, error)) << error;
        // The path must be spelled as in the manifest, for example "pak/sound.pak". With no such
        // entry the manifest is written back with the same entries.
        for (ManifestEntry& entry : entries)
            if (entry.path == path) {
                std::string bytes = ReadFileBytes(game + "/" + path);
                // Size and digest come from the same read, so a damaged file agrees with its
                // entry, and a verify case can show a problem other than a wrong size or checksum.
                entry.size = bytes.size();
                entry.sha256 = Digest(bytes);
            }
        ASSERT_TRUE(WriteManifest(game + "/pak/manifest.txt", entries, error)) << error;
    }

    std::string src;
    std::string game;
};

}  // namespace

// Follows a game from build to client: the manifest against the files on disk, the index against
// one written by hand, then each source file read back through the file API, and last a verify of
// the whole.
TEST_F(PaksBuildTest, AClientReadsEveryFileOfTheBuiltGame) {
    BuildGame();
    std::vector<ManifestEntry> manifest;
    std::string error;
    ASSERT_TRUE(ReadManifest(game + "/pak/manifest.txt", manifest, error)) << error;
    // The index first, then the paks in byte order of their names (upper case first).
    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest) {
        paths.push_back(entry.path);
        std::string bytes = ReadFileBytes(game + "/" + entry.path);
        EXPECT_EQ(entry.size, bytes.size()) << entry.path;
        EXPECT_EQ(entry.sha256, Digest(bytes)) << entry.path;
    }
    // Comparing the whole list also catches an extra entry; the manifest does not list itself. 'M'
    // (0x4D) sorts before 's' (0x73) and 'u' (0x75), whereas the layout's order would be ui, Maps,
    // sound.
    EXPECT_EQ(paths, (std::vector<std::string>{"PXCategroy/pak_index.dat", "pak/Maps.PAK", "pak/sound.pak", "pak/ui.pak"}));
    EXPECT_FALSE(fs::exists(game + "/pak/localdownloadlist.dat"));  // a client's, never published

    // The index is the writer's index of the layout: categories and paks in the layout's order,
    // file names normalised and sorted.
    EXPECT_EQ(ReadFileBytes(game + "/PXCategroy/pak_index.dat"),
              PakIndexWriter()
                  .Category(7)
                  .Pak("ui.pak")
                  .File("data/ui/deep/more.bin")
                  .File("data/ui/panel1.txt")
                  .File("data/ui/panel2.txt")
                  .Category(2)
                  .Pak("Maps.PAK")
                  .File("maps/field.map")
                  .File("maps/town.map")
                  .Pak("sound.pak")
                  .File("sound/a.wav")
                  .Bytes());

    // The list has to be there before setup, which takes from it which paks are ready. A pak left
    // out would not be ready, and its files could not be dumped.
    WriteFileBytes(game + "/pak/localdownloadlist.dat", "ui.pak[1]\nMaps.PAK[1]\nsound.pak[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    for (const auto& file : Expected()) {
        SCOPED_TRACE(file.first);
        EXPECT_EQ(Dumped(file.first), file.second);
        // Starts as false, so a call that finds the pak but leaves the flag alone fails the check
        // below.
        bool ready = false;
        EXPECT_GE(FindPakOfFile(file.first.c_str(), ready), 0);
        EXPECT_TRUE(ready);
    }
    ExpectDump("data/ui/.svn/entries", nullptr);
    EXPECT_TRUE(VerifyProblems().empty()) << Joined(VerifyProblems());
}

TEST_F(PaksBuildTest, TheSameBytesOnAnyNumberOfWorkers) {
    WriteSources();
    // Sizes run from 1000 to 4300 bytes (1000 + 300 * 11) and the seeds from 10 to 21, so no two
    // of the twelve files are alike.
    for (int i = 0; i < 12; ++i) Source("many/f" + std::to_string(i) + ".bin", MakeBytes(1000 + 300 * i, 10 + i));
    std::string layout = "category 1\n";
    for (int i = 0; i < 12; ++i) layout += "pak m" + std::to_string(i) + ".pak\nmany/f" + std::to_string(i) + ".bin\n";
    // Replaces the layout of WriteSources, so the paks hold just the many/ files, one in each.
    Source("layout.txt", layout);
    std::map<std::string, std::string> first;
    // One worker builds the paks in turn, 4 have to share the 12 paks, and with 64 there are more
    // workers than paks.
    for (int workers : {1, 4, 64}) {
        SCOPED_TRACE(workers);
        // A directory for each worker count, so the files compared cannot be left over from an
        // earlier round.
        std::string target = root / ("game" + std::to_string(workers)), error;
        ASSERT_TRUE(Build(target, workers, error)) << error;
        std::map<std::string, std::string> files;
        // The keys are paths relative to the target with forward slashes; with the directory name
        // in them, the maps of two targets could not be equal.
        for (const auto& entry : fs::recursive_directory_iterator(target))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), target).generic_string()] = ReadFileBytes(entry.path().string());
        // The exact count also catches a temporary file left behind.
        EXPECT_EQ(files.size(), 14u);  // 12 paks, the index, the manifest
        if (first.empty()) first = files;
        else EXPECT_TRUE(files == first);
    }
}

TEST_F(PaksBuildTest, BuildingAgainOverAGameReplacesWhatItPublishes) {
    BuildGame();
    // The other sources stay the same. The new bytes change sound.pak, so verify passes only if
    // its manifest entry was replaced as well.
    Source("sound/a.wav", "new sound");
    std::string error;
    ASSERT_TRUE(Build(game, 2, error)) << error;
    EXPECT_TRUE(VerifyProblems().empty()) << Joined(VerifyProblems());
    WriteFileBytes(game + "/pak/localdownloadlist.dat", "sound.pak[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    EXPECT_EQ(Dumped("sound/a.wav"), "new sound");
    for (const auto& entry : fs::directory_iterator(game + "/pak"))
        EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
}

TEST_F(PaksBuildTest, LayoutsTheGameCannotHaveAreRefusedNamingBoth) {
    const auto& files = kFileHashTwins;
    const auto& paks = kPakHashTwins;
    // The cases on equal hashes mean something only while these names really collide.
    ASSERT_EQ(FileNameHash(files.first.c_str()), FileNameHash(files.second.c_str()));
    ASSERT_EQ(FileNameHash(paks.first.c_str()), FileNameHash(paks.second.c_str()));
    // Both twins lie in the directory t, so the last case gets the pair into one pak by listing
    // just "t".
    Source(files.first, "one");
    Source(files.second, "two");
    Source("a.txt", "a");
    Source("b.txt", "b");
    struct Case {
        const char* what;
        std::string layout;
        std::vector<std::string> parts;  // each in the message
    } cases[] = {
        {"file before a pak", "category 1\na.txt\n", {"layout.txt:2:", "before the first pak"}},
        {"pak before a category", "pak a.pak\n", {"layout.txt:1:", "before the first category"}},
        {"category not a number", "category x1\n", {"layout.txt:1:", "x1"}},
        {"category past 32 bits", "category 4294967296\n", {"layout.txt:1:"}},
        {"pak without .pak", "category 1\npak a.zip\n", {"layout.txt:2:", "a.zip"}},
        {"pak with two dots", "category 1\npak a.b.pak\n", {"a.b.pak"}},
        {"pak with a space", "category 1\npak a b.pak\n", {"a b.pak"}},
        {"pak with a bracket", "category 1\npak a[1].pak\n", {"a[1].pak"}},
        {"pak in a directory", "category 1\npak sub/a.pak\n", {"sub/a.pak"}},
        {"missing file", "category 1\npak a.pak\nnone.txt\n", {"layout.txt:3:", "none.txt"}},
        {"path leaving the directory", "category 1\npak a.pak\n../a.txt\n", {"layout.txt:3:", "../a.txt"}},
        {"absolute path", "category 1\npak a.pak\n/etc/passwd\n", {"layout.txt:3:", "/etc/passwd"}},
        {"name in two paks", "category 1\npak a.pak\na.txt\ncategory 2\npak b.pak\nb.txt\na.txt\n",
         {"layout.txt:7:", "a.txt", "a.pak", "b.pak"}},
        {"same pak twice", "category 1\npak a.pak\ncategory 2\npak a.pak\n", {"layout.txt:4:", "a.pak", "twice"}},
        {"paks differing in case", "category 1\npak a.pak\npak A.pak\n", {"layout.txt:3:", "a.pak", "A.pak"}},
        {"pak names with one hash", "category 1\npak " + paks.first + "\npak " + paks.second + "\n",
         {"layout.txt:3:", paks.first, paks.second, "same hash"}},
        {"file names with one hash", "category 1\npak a.pak\n" + files.first + "\npak b.pak\n" + files.second + "\n",
         {"layout.txt:5:", files.first, files.second, "a.pak", "b.pak", "same hash"}},
        {"file names with one hash in one pak", "category 1\npak a.pak\nt\n", {files.first, files.second, "same hash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source("layout.txt", c.layout);
        std::string error;
        EXPECT_FALSE(Build(game, 2, error));
        for (const std::string& part : c.parts) EXPECT_TRUE(Contains(error, part)) << error << "\nwanted: " << part;
        // The cases share one game directory and nothing is removed between them, so a refused
        // layout that still published an index or manifest fails here.
        EXPECT_FALSE(fs::exists(game + "/pak/manifest.txt"));
        EXPECT_FALSE(fs::exists(game + "/PXCategroy/pak_index.dat"));
    }
}

#if !defined(_WIN32)
// Two files whose names differ only in case give one name in a pak (Linux only: Windows
// cannot hold both).
TEST_F(PaksBuildTest, TwoFilesGivingOneNameAreRefused) {
    // Both names become t/a.txt when normalised. The message must name the two files as spelled on
    // disk; the checks are separate because either file may be named first.
    Source("t/A.txt", "upper");
    Source("t/a.txt", "lower");
    Source("layout.txt", "category 1\npak a.pak\nt\n");
    std::string error;
    EXPECT_FALSE(Build(game, 1, error));
    EXPECT_TRUE(Contains(error, "t/A.txt") && Contains(error, "t/a.txt") && Contains(error, "both give the name t/a.txt"))
        << error;
}
#endif

TEST_F(PaksBuildTest, VerifyNamesWhatIsNotAsPublished) {
    struct Case {
        const char* what;
        // Gets the fixture as an argument, since the lambdas capture nothing, and changes the
        // freshly built game in t.game.
        std::function<void(PaksBuildTest&)> damage;
        std::vector<std::string> parts;  // in the problems
    } cases[] = {
        {"a byte of a pak changed",
         [](PaksBuildTest& t) {
             std::string bytes = ReadFileBytes(t.game + "/pak/sound.pak");
             // Flips one bit in the middle of the pak. The length stays the same, so the size
             // still matches and the digest has to reveal the change.
             bytes[bytes.size() / 2] ^= 1;
             WriteFileBytes(t.game + "/pak/sound.pak", bytes);
         },
         {"pak/sound.pak: SHA-256 ", "the manifest says"}},
        {"a pak cut short",
         [](PaksBuildTest& t) {
             std::string bytes = ReadFileBytes(t.game + "/pak/ui.pak");
             WriteFileBytes(t.game + "/pak/ui.pak", bytes.substr(0, bytes.size() - 1));
         },
         {"pak/ui.pak: ", "bytes, the manifest says"}},
        {"a pak missing", [](PaksBuildTest& t) { fs::remove(t.game + "/pak/Maps.PAK"); }, {"Maps.PAK"}},
        {"the manifest malformed",
         [](PaksBuildTest& t) { WriteFileBytes(t.game + "/pak/manifest.txt", "PXCategroy/pak_index.dat 1\n"); },
         {"manifest.txt:1: "}},
        {"the manifest missing", [](PaksBuildTest& t) { fs::remove(t.game + "/pak/manifest.txt"); }, {"manifest.txt"}},
        {"a pak of the index not in the manifest",
         [](PaksBuildTest& t) {
             std::vector<ManifestEntry> entries;
             std::string error;
             ReadManifest(t.game + "/pak/manifest.txt", entries, error);
             entries.pop_back();  // ui.pak
             WriteManifest(t.game + "/pak/manifest.txt", entries, error);
         },
         {"ui.pak is a pak of the index but not in the manifest"}},
        {"the paks out of order",
         [](PaksBuildTest& t) {
             std::vector<ManifestEntry> entries;
             std::string error;
             ReadManifest(t.game + "/pak/manifest.txt", entries, error);
             std::swap(entries[1], entries[3]);
             WriteManifest(t.game + "/pak/manifest.txt", entries, error);
         },
         {"manifest.txt:3: the paks are not in ascending order"}},
        {"a pak in the manifest that the index does not have",
         [](PaksBuildTest& t) {
             fs::copy_file(t.game + "/pak/ui.pak", t.game + "/pak/zz.pak");
             std::vector<ManifestEntry> entries;
             std::string error;
             ReadManifest(t.game + "/pak/manifest.txt", entries, error);
             // Size and digest are filled in by Republish below. "zz.pak" sorts after "ui.pak", so
             // adding it at the end keeps the manifest in ascending order.
             entries.push_back({"pak/zz.pak", 0, Digest("")});
             WriteManifest(t.game + "/pak/manifest.txt", entries, error);
             t.Republish("pak/zz.pak");
         },
         {"pak/zz.pak: in the manifest but not a pak of the index"}},
        {"a pak holding a file the index does not give it",
         [](PaksBuildTest& t) {
             IDataPack* pack = DataPackCreate();
             pack->SetName("sound.pak");
             pack->AddFile("sound/a.wav", (t.src + "/sound/a.wav").c_str());
             // The pak is built again with its proper file plus one the index does not list, so it
             // still loads and the surplus name is what differs.
             pack->AddFile("sound/extra.wav", (t.src + "/sound/a.wav").c_str());
             pack->SavePack((t.game + "/pak").c_str());
             pack->Release();
             // Brings the manifest in line with the new pak, so its size and checksum match again.
             t.Republish("pak/sound.pak");
         },
         {"pak/sound.pak: holds sound/extra.wav, which the index does not give it"}},
        {"an index whose hash of a name is not the name's",
         [](PaksBuildTest& t) {
             // The same index as the build writes, except for the explicit hash 12345 given to
             // panel1.txt.
             std::string index = PakIndexWriter()
                                     .Category(7)
                                     .Pak("ui.pak")
                                     .File("data/ui/deep/more.bin")
                                     .File("data/ui/panel1.txt", 12345)
                                     .File("data/ui/panel2.txt")
                                     .Category(2)
                                     .Pak("Maps.PAK")
                                     .File("maps/field.map")
                                     .File("maps/town.map")
                                     .Pak("sound.pak")
                                     .File("sound/a.wav")
                                     .Bytes();
             WriteFileBytes(t.game + "/PXCategroy/pak_index.dat", index);
             t.Republish("PXCategroy/pak_index.dat");
         },
         {"the index gives data/ui/panel1.txt of ui.pak a hash that is not its name's"}},
        {"a pak that is not a data pack",
         [](PaksBuildTest& t) {
             WriteFileBytes(t.game + "/pak/sound.pak", "not a data pack at all");
             t.Republish("pak/sound.pak");
         },
         {"pak/sound.pak: not a data pack that loads"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a newly built game; otherwise a zz.pak or a missing manifest would
        // carry over into the next one.
        fs::remove_all(game);
        BuildGame();
        // Shows that the game verifies before the damage, so the problems found afterwards come
        // from it.
        ASSERT_TRUE(VerifyProblems().empty()) << Joined(VerifyProblems());
        c.damage(*this);
        std::string problems = Joined(VerifyProblems());
        EXPECT_FALSE(problems.empty());
        // Further problems are allowed, since one damage may be reported in more than one way.
        for (const std::string& part : c.parts) EXPECT_TRUE(Contains(problems, part)) << problems << "wanted: " << part;
    }
}

// Each worker saves its own data packs through the library at the same time as the others.
TEST_F(PaksBuildTest, EightWorkersSaveTheirPaksAtOnce) {
    std::string layout = "category 1\n";
    for (int i = 0; i < 32; ++i) {
        for (int f = 0; f < 5; ++f)
            Source("w/p" + std::to_string(i) + "/f" + std::to_string(f), MakeBytes(2000 + 100 * f, 100 * i + f));
        // Lists the directory, which brings in its five files. That makes 32 paks for 8 workers,
        // so several are being saved at a time.
        layout += "pak p" + std::to_string(i) + ".pak\nw/p" + std::to_string(i) + "\n";
    }
    Source("layout.txt", layout);
    std::string error;
    ASSERT_TRUE(Build(game, 8, error)) << error;
    EXPECT_TRUE(VerifyProblems().empty()) << Joined(VerifyProblems());
    WriteFileBytes(game + "/pak/localdownloadlist.dat", "p31.pak[1]\n");
    ASSERT_TRUE(SetupPakManager(game.c_str()));
    // The values follow from the formulas above with i = 31 and f = 4: 2000 + 100 * 4 = 2400 bytes
    // and seed 100 * 31 + 4 = 3104. As f stays below 100, no two files share a seed.
    EXPECT_EQ(Dumped("w/p31/f4"), MakeBytes(2400, 3104));
}
