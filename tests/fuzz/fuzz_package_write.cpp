// Fuzz target: a package (index and data file together) that is changed: members are
// removed, added and replaced, the index saved, the data file compacted step by step, with
// the package opened read-only or for changes in between, and now and then a stray or
// damaged "<index>.NEW" left beside it. The operations follow from the input's own bytes.
// Every member that read back whole before must read back the same afterwards unless it was
// removed or replaced, and every add that succeeded must read back. A waiting index may take
// the index's place only when it describes the data file as a compaction leaves it, and
// never beside an index that a finished compaction wrote.
#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The block extents an index's records name, walked independently of the package's reader;
// false when the records do not parse or anything follows the free records.
bool IndexExtents(const std::string& index, std::vector<std::pair<uint64_t, uint64_t>>& extents,
                  uint32_t& freeCount) {
    if (index.size() < kIndexHeaderSize) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(index.data());
    const uint32_t count = GetU32(p + 36);
    freeCount = GetU32(p + 44);
    size_t at = kIndexHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (at >= index.size()) return false;
        size_t length = p[at];
        if (at + 1 + length + kEntryFixedSize > index.size()) return false;
        int16_t blocks = static_cast<int16_t>(GetU16(p + at + 1 + length));
        if (blocks < 0) return false;
        at += 1 + length + kEntryFixedSize;
        if (at + kBlockRecordSize * static_cast<size_t>(blocks) > index.size()) return false;
        for (int16_t k = 0; k < blocks; ++k, at += kBlockRecordSize) {
            uint64_t stored = GetU32(p + at), offset = GetU32(p + at + 8);
            extents.emplace_back(offset, offset + stored);
        }
    }
    return at + kFreeRecordSize * uint64_t{freeCount} == index.size();
}

// Whether an index could describe a data file of dataLength bytes as a compaction leaves
// it: complete, no free records, its blocks covering the file after the header exactly once.
bool TilesDataFile(const std::string& index, uint64_t dataLength) {
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    uint32_t freeCount = 0;
    if (!IndexExtents(index, extents, freeCount) || freeCount != 0) return false;
    extents.erase(std::remove_if(extents.begin(), extents.end(),
                                 [](const auto& e) { return e.second == e.first; }),
                  extents.end());
    std::sort(extents.begin(), extents.end());
    uint64_t at = kDataHeaderSize;
    for (const auto& e : extents) {
        if (e.first != at) return false;
        at = e.second;
    }
    return at == dataLength;
}

// A waiting index made from the index on disk: cut short, one byte changed, its free
// records dropped, or its blocks moved back to back from the header (the header is the
// same, as for every default package).
std::string StrayIndex(const std::string& index, Steps& steps) {
    std::string stray = index;
    switch (steps.Next(4)) {
    case 0:
        stray.resize(steps.Next(static_cast<unsigned>(stray.size()) + 1));
        break;
    case 1:
        if (!stray.empty())
            stray[steps.Next(static_cast<unsigned>(stray.size()))] ^=
                static_cast<char>(steps.Next(255) + 1);
        break;
    default: {
        std::vector<std::pair<uint64_t, uint64_t>> extents;
        uint32_t freeCount = 0;
        if (!IndexExtents(index, extents, freeCount)) break;
        stray.resize(stray.size() - kFreeRecordSize * size_t{freeCount});
        auto* p = reinterpret_cast<unsigned char*>(&stray[0]);
        PutU32(p + 44, 0);
        if (steps.Next(2) == 0) break;
        // Offsets rewritten in record order.
        uint32_t next = kDataHeaderSize;
        size_t at = kIndexHeaderSize;
        for (uint32_t i = 0, count = GetU32(p + 36); i < count; ++i) {
            size_t length = p[at];
            int16_t blocks = static_cast<int16_t>(GetU16(p + at + 1 + length));
            at += 1 + length + kEntryFixedSize;
            for (int16_t k = 0; k < blocks; ++k, at += kBlockRecordSize) {
                PutU32(p + at + 8, next);
                next += GetU32(p + at);
            }
        }
        break;
    }
    }
    return stray;
}

// The state of one run: what the files on disk hold, what the open object holds (an open
// without a save before it drops the object's changes; a save, a close and a finished
// compaction write them), and whether the index on disk is one a finished compaction wrote.
struct Run {
    std::string dir;
    FuzzOutcome* out;
    Members saved;
    Members current;
    bool indexCompacted = false;

    std::string IndexPath() const { return dir + "/p.zpi"; }

    // Opens the package and checks what became of a waiting index; one that was put in
    // place decides what the package holds from now on.
    bool Open(CZkPackage& package, int mode) {
        const std::string waitingPath = IndexPath() + ".NEW";
        const bool waiting = std::filesystem::exists(waitingPath);
        const std::string stray = waiting ? ReadFileBytes(waitingPath) : std::string();
        const std::string before = ReadFileBytes(IndexPath());
        std::error_code ec;
        const uint64_t dataLength = std::filesystem::file_size(dir + "/p.zpd", ec);
        bool opened = package.OpenPackage("p", mode) == ZKPRESULT_OK;
        current = saved;
        if (!waiting || stray == before || ReadFileBytes(IndexPath()) != stray) return opened;
        if (indexCompacted)
            out->Contradiction("a waiting index replaced the index of a finished compaction");
        else if (ec || !TilesDataFile(stray, dataLength))
            out->Contradiction("a waiting index that does not describe the data file was put in place");
        indexCompacted = false;
        saved.clear();
        if (opened) {
            std::vector<std::string> names;
            for (auto at = package.Members().First(); package.Members().RefAt(at);
                 package.Members().Advance(at)) {
                const PackageEntry& entry = package.Members().At(package.Members().RefAt(at));
                names.emplace_back(MemberIndex::NameOf(entry), MemberIndex::NameLength(entry));
            }
            for (const std::string& name : names) {
                std::string bytes;
                if (LoadWhole(package, name, bytes)) saved[name] = bytes;
            }
        }
        current = saved;
        return opened;
    }
};

}  // namespace

FuzzOutcome FuzzPackageWrite(const std::string& dir, const uint8_t* data, size_t size) {
    FuzzOutcome out;
    // The work directory is shared by the runs of a process: files an earlier run left
    // beside the package (a waiting index, a compaction file) must not decide this one.
    for (const char* left : {"p.zpi.NEW", "p.zpd.NEW", "p.zpi.tmp"}) {
        std::error_code ec;
        std::filesystem::remove(dir + "/" + left, ec);
    }
    const std::string index = WritePackageInput(dir, "p", data, size);
    SetBaseDirs(dir.c_str(), dir.c_str());
    Steps steps(data, size);
    Run run{dir, &out, {}, {}, false};
    {
        CZkPackage package;
        if (package.OpenPackage("p", 0) == ZKPRESULT_OK) {
            for (const std::string& name : NamesInIndex(index)) {
                std::string bytes;
                if (LoadWhole(package, name, bytes)) run.saved[name] = bytes;
            }
        }
    }
    Members& saved = run.saved;
    Members& current = run.current;
    current = saved;
    bool changed = false;  // the open object holds changes that a close or a save writes
    {
        CZkPackage package;
        for (int op = 0; op < 12; ++op) {
            switch (op == 0 ? 0 : steps.Next(8)) {
            case 0:  // (re)open, read-only or for changes
                run.Open(package, static_cast<int>(steps.Next(2)));
                changed = false;
                break;
            case 1: {  // remove a member
                if (current.empty()) break;
                auto it = current.begin();
                std::advance(it, steps.Next(static_cast<unsigned>(current.size())));
                if (package.RemoveFile(it->first.c_str()) == ZKPRESULT_OK) {
                    current.erase(it);
                    changed = true;
                }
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
                // Blocks an add writes (kept or not) lengthen the data file past what the
                // index on disk describes.
                run.indexCompacted = false;
                if (package.AddPath(name.c_str()) == ZKPRESULT_OK) {
                    current[name] = bytes;
                    changed = true;
                }
                break;
            }
            case 4:
                if (package.SaveIndex() == ZKPRESULT_OK) {
                    saved = current;
                    run.indexCompacted = false;
                }
                break;
            case 5: {  // some steps of a compaction, perhaps to its end
                unsigned long progress = 0;
                for (unsigned n = steps.Next(4) + 1; n > 0; --n) {
                    int result = package.CompactStep(&progress, nullptr);
                    if (result == ZKPRESULT_FINISHED) {
                        saved = current;
                        run.indexCompacted = true;
                        changed = false;
                    } else if (result != ZKPRESULT_OK) {
                        run.indexCompacted = false;  // what an unfinished final step left is open
                    }
                    if (result != ZKPRESULT_OK) break;
                }
                break;
            }
            case 6:
                package.ClosePackage();
                saved = current;
                run.indexCompacted = false;
                break;
            case 7:  // a stray or damaged waiting index beside the package
                WriteFileBytes(run.IndexPath() + ".NEW",
                               StrayIndex(ReadFileBytes(run.IndexPath()), steps));
                break;
            }
        }
    }  // the destructor saves a changed index
    saved = current;
    if (changed) run.indexCompacted = false;
    {
        CZkPackage package;
        bool opened = run.Open(package, 0);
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
