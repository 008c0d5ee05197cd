/*
 * Verifies a published game directory in passes that feed one another: the manifest is read and
 * its pak names collected, the files it lists are hashed, then the category index is loaded and
 * its paks are opened and compared with it. Findings go into the caller's result as text lines,
 * and a faulty entry does not keep the next from being checked. The sets filled by the earlier
 * passes decide which paks the index pass opens, so the order of the passes matters.
 */
#include "PaksVerify.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "PakLayout.h"
#include "PakManifest.h"
#include "Sha256.h"
#include "ZkPackage.h"
#include "pak/CPakIndexDataForInternal.h"

namespace {

// Lets unique_ptr give a pack back through Release instead of delete, on each way out of CheckPak.
struct PackCloser {
    void operator()(IDataPack* pack) const {
        if (pack) pack->Release();
    }
};

// Where a pak name of the manifest ("pak/NAME.pak") gives NAME.pak; "" for any other path.
std::string PakOfPath(const std::string& path) {
    // compare clamps to the path's length, so a path shorter than four characters simply differs
    // and substr is not reached.
    if (path.compare(0, 4, "pak/") != 0) return std::string();
    std::string name = path.substr(4);
    return IsPublishablePakName(name) ? name : std::string();
}

// Serves one run: the sets start empty and are not cleared, and the result is held by reference,
// so it must outlive the object.
class Verifier {
public:
    Verifier(const std::string& game, PaksVerifyResult& result) : m_game(game), m_result(result) {}
    void Run();

private:
    void Problem(const std::string& file, const std::string& what) {
        m_result.problems.push_back(file + ": " + what);
    }
    bool CheckManifest();
    void CheckPublished(const ManifestEntry& entry);
    void CheckIndex();
    void CheckPak(const std::string& name, const std::map<uint32_t, CRefString>& files);

    std::string m_game;
    PaksVerifyResult& m_result;
    std::vector<ManifestEntry> m_manifest;
    std::set<std::string> m_listedPaks;  // NAME.pak of every pak line
    std::set<std::string> m_wholePaks;   // those whose file is there as listed
};

void Verifier::Run() {
    // Without a usable manifest there is nothing to compare with, so neither the files nor the
    // index are looked at.
    if (!CheckManifest()) return;
    for (const ManifestEntry& entry : m_manifest) CheckPublished(entry);
    CheckIndex();
}

// False ends the whole run and is kept for an unreadable manifest or a wrong first line. A bad pak
// line is reported and still gives true, so the files are checked all the same.
bool Verifier::CheckManifest() {
    std::string manifest = m_game + "/" + kManifestPath, error;
    if (!ReadManifest(manifest, m_manifest, error)) {
        m_result.problems.push_back(error);
        return false;
    }
    m_result.published = m_manifest.size();
    if (m_manifest.empty() || m_manifest[0].path != kManifestIndexPath) {
        Problem(manifest, std::string("the first line is not the category index ") + kManifestIndexPath);
        return false;
    }
    std::string previous;
    for (size_t i = 1; i < m_manifest.size(); ++i) {
        std::string name = PakOfPath(m_manifest[i].path);
        std::string line = manifest + ":" + std::to_string(i + 1);
        if (name.empty()) {
            Problem(line, m_manifest[i].path + " is not a pak of the pak directory");
            continue;
        }
        // The comparison is strict, so a name listed twice running is reported here too. As
        // previous moves on even after a misplaced name, the order a, c, b, d gives one problem,
        // for b, and none for d.
        if (!previous.empty() && !(previous < name))
            Problem(line, "the paks are not in ascending order (" + name + " after " + previous + ")");
        previous = name;
        m_listedPaks.insert(name);
    }
    return true;
}

void Verifier::CheckPublished(const ManifestEntry& entry) {
    std::string path = m_game + "/" + entry.path, hex, error;
    uint64_t size = 0;
    if (!Sha256OfFile(path, hex, size, error)) {
        m_result.problems.push_back(error);
        return;
    }
    // Counted before the comparisons, so the bytes of a file that turns out wrong are included.
    m_result.bytes += size;
    if (size != entry.size) {
        Problem(path, std::to_string(size) + " bytes, the manifest says " + std::to_string(entry.size));
        return;
    }
    if (hex != entry.sha256) {
        Problem(path, "SHA-256 " + hex + ", the manifest says " + entry.sha256);
        return;
    }
    // Reached when size and hash both match. The index's own path gives an empty name here and
    // stays out of the set.
    std::string pak = PakOfPath(entry.path);
    if (!pak.empty()) m_wholePaks.insert(pak);
}

void Verifier::CheckIndex() {
    std::string indexPath = m_game + "/" + kManifestIndexPath;
    CPakIndexDataForInternal index;
    index.SetRootDir(m_game.c_str());
    if (!index.Load("PXCategroy\\pak_index.dat")) {
        Problem(indexPath, "not a category index the pak system can read");
        return;
    }
    std::vector<PakIndexInfo*> infos(index.GetPakCount());
    uint32_t largest = 0;
    // Cut to the number of entries the call says it filled, so that the loop below does not meet a
    // null pointer left from the sizing.
    infos.resize(index.GetPakInfos(infos.data(), static_cast<uint32_t>(infos.size()), largest));
    std::set<std::string> indexed;
    for (PakIndexInfo* info : infos) {
        std::string name = info->name.c_str();
        indexed.insert(name);
        ++m_result.paks;
        // A name under another hash than its own is never found by a client.
        for (const auto& file : info->files)
            if (file.first != FileNameHash(file.second.c_str()))
                Problem(indexPath, std::string("the index gives ") + file.second.c_str() + " of " + name +
                                       " a hash that is not its name's");
        if (!m_listedPaks.count(name)) {
            Problem(indexPath, name + " is a pak of the index but not in the manifest");
            continue;
        }
        // A listed pak that is missing from this set already has its problem from CheckPublished,
        // so it is not opened and reported a second time.
        if (m_wholePaks.count(name)) CheckPak(name, info->files);
    }
    // The other direction: the loop above finds index paks that the manifest lacks, this one finds
    // manifest paks that the index lacks.
    for (const std::string& name : m_listedPaks)
        if (!indexed.count(name)) Problem(m_game + "/pak/" + name, "in the manifest but not a pak of the index");
}

// Compares names both ways, as sets: a file the index gives but the pak lacks, and one the pak
// holds but the index does not give. Files on both sides are then loaded, to see that their data
// unpacks.
void Verifier::CheckPak(const std::string& name, const std::map<uint32_t, CRefString>& files) {
    std::string path = m_game + "/pak/" + name;
    std::unique_ptr<IDataPack, PackCloser> pack(DataPackCreate());
    if (!pack) {
        Problem(path, "cannot make a data pack object");
        return;
    }
    pack->SetName(name.c_str());
    if (!pack->LoadPack((m_game + "/pak").c_str())) {
        Problem(path, "not a data pack that loads");
        return;
    }
    std::set<std::string> expected, held;
    for (const auto& file : files) expected.insert(file.second.c_str());
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i)
        if (const char* file = pack->GetFileName(static_cast<int>(i))) held.insert(file);
    for (const std::string& file : expected)
        if (!held.count(file)) Problem(path, "does not hold " + file + ", which the index gives it");
    std::vector<unsigned char> buffer;
    IDataFileLoader* loader = pack->GetFileLoader();
    for (const std::string& file : held) {
        if (!expected.count(file)) {
            Problem(path, "holds " + file + ", which the index does not give it");
            continue;
        }
        ++m_result.files;
        unsigned long size = 0;
        if (!loader->GetFileSize(file.c_str(), &size)) continue;
        // One buffer serves all files of the pak. It keeps at least one byte because data() of an
        // empty vector may be null, and a file of size 0 is loaded as well.
        buffer.resize(size ? size : 1);
        if (!loader->LoadFile(file.c_str(), buffer.data(), size))
            Problem(path, file + " does not inflate to its size");
    }
}

}  // namespace

bool VerifyPaks(const std::string& game, PaksVerifyResult& result) {
    // Cleared first, so a result used before does not carry old problems into the return value.
    result = PaksVerifyResult();
    Verifier(game, result).Run();
    return result.problems.empty();
}
