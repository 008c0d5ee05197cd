// Fuzz target: a package (index and data file together) that is changed: members are
// removed, added and replaced, the index saved, the data file compacted step by step, with
// the package opened read-only or for changes in between. The operations follow from the
// input's own bytes. Every member that read back whole before must read back the same
// afterwards unless it was removed or replaced, and every add that succeeded must read back.
#include <cstring>
#include <map>
#include <vector>

#include "common/BaseDirs.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/PackageInput.h"
#include "package/CZkPackage.h"
#include "support/TempDir.h"

namespace {

// Forged sizes may claim gigabytes; larger members are not taken as intact.
constexpr unsigned long kMaxWholeLoad = 8u << 20;

using Members = std::map<std::string, std::string>;

bool LoadWhole(CZkPackage& package, const std::string& name, std::string& out) {
    unsigned long size = 0;
    if (!package.CheckFile(name.c_str(), &size) || size > kMaxWholeLoad) return false;
    out.assign(size + 1, '\0');
    if (package.LoadFile(name.c_str(), &out[0], &size) != ZKPRESULT_OK) return false;
    out.resize(size);
    return true;
}

// A small generator seeded from the input, so that each input runs one sequence.
struct Steps {
    uint64_t state;
    explicit Steps(const uint8_t* data, size_t size) : state(1469598103934665603ull) {
        for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 1099511628211ull;
    }
    unsigned Next(unsigned bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % bound);
    }
};

// Names that are also plain file names in the work directory (but the package's own), so
// that they can be replaced.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 40 || name.rfind("p.", 0) == 0) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_')) return false;
    return name[0] != '.';
}

}  // namespace

FuzzOutcome FuzzPackageWrite(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    const std::string index = WritePackageInput(dir, "p", data, size);
    SetBaseDirs(dir.c_str(), dir.c_str());
    Steps steps(data, size);
    // What the files on disk hold, and what the open object holds (an open without a save
    // before it drops the object's changes; a save, a close and a finished compaction write
    // them).
    Members saved;
    {
        CZkPackage package;
        if (package.OpenPackage("p", 0) == ZKPRESULT_OK) {
            for (const std::string& name : NamesInIndex(index)) {
                std::string bytes;
                if (LoadWhole(package, name, bytes)) saved[name] = bytes;
            }
        }
    }
    Members current = saved;
    {
        CZkPackage package;
        for (int op = 0; op < 12; ++op) {
            switch (op == 0 ? 0 : steps.Next(7)) {
            case 0:  // (re)open, read-only or for changes
                package.OpenPackage("p", static_cast<int>(steps.Next(2)));
                current = saved;
                break;
            case 1: {  // remove a member
                if (current.empty()) break;
                auto it = current.begin();
                std::advance(it, steps.Next(static_cast<unsigned>(current.size())));
                if (package.RemoveFile(it->first.c_str()) == ZKPRESULT_OK) current.erase(it);
                break;
            }
            case 2:
            case 3: {  // add a new member, or replace one with a plain name
                std::string name = "w" + std::to_string(op);
                if (steps.Next(2) && !current.empty()) {
                    auto it = current.begin();
                    std::advance(it, steps.Next(static_cast<unsigned>(current.size())));
                    if (PlainName(it->first)) name = it->first;
                }
                std::string bytes = MakeBytes(steps.Next(6000), steps.Next(1000), steps.Next(2) != 0);
                WriteFileBytes(dir + "/" + name, bytes);
                if (package.AddPath(name.c_str()) == ZKPRESULT_OK) current[name] = bytes;
                break;
            }
            case 4:
                if (package.SaveIndex() == ZKPRESULT_OK) saved = current;
                break;
            case 5: {  // some steps of a compaction, perhaps to its end
                unsigned long progress = 0;
                for (unsigned n = steps.Next(4) + 1; n > 0; --n) {
                    int result = package.CompactStep(&progress, nullptr);
                    if (result == ZKPRESULT_FINISHED) saved = current;
                    if (result != ZKPRESULT_OK) break;
                }
                break;
            }
            case 6:
                package.ClosePackage();
                saved = current;
                break;
            }
        }
    }  // the destructor saves a changed index
    saved = current;
    {
        CZkPackage package;
        bool opened = package.OpenPackage("p", 0) == ZKPRESULT_OK;
        if (!opened && !saved.empty()) out.Contradiction("the package no longer opens");
        for (const auto& [name, bytes] : saved) {
            std::string now;
            if (!opened) break;
            if (!LoadWhole(package, name, now))
                out.Contradiction(name + ": no longer reads back");
            else if (now != bytes)
                out.Contradiction(name + ": reads back other bytes");
            else
                ++out.itemsRead;
        }
    }
    SetBaseDirs("", "");
    return out;
}

#ifdef ZK_FUZZ_ENTRY
#include "fuzz/FuzzEntry.h"
ZK_FUZZ_ENTRY_POINT(FuzzPackageWrite)
#endif
