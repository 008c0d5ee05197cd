// Lookups at scale: packages of 1,000, 100,000 and 1,000,000 members of 100 bytes (open
// time, heap per member, ZkFCheck hits and misses), and misses over 1, 4 and 16 open
// packages with FILETYPE_PACKED and FILETYPE_ANY. The packages are written here directly
// in the package format (one stream per member), which takes seconds where adding a
// million loose files would take many minutes.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZkPackage.h"
#include "Harness.h"
#include "Random.h"
#include "Workloads.h"
#include "ZkOps.h"
#include "package/PackageFormat.h"

namespace {

constexpr size_t kStride = 32;  // bytes per name in a flat list of names to look up

// Member i of a package, in ascending order of i: "<dir>/d0012/m0001234.dat".
std::string MemberName(const std::string& dir, uint32_t i, char kind = 'm') {
    char buf[64];
    snprintf(buf, sizeof buf, "%s/d%04u/%c%07u.dat", dir.c_str(), i / 1000, kind, i);
    return buf;
}

bool WriteAll(FILE* f, const void* bytes, size_t size) { return fwrite(bytes, 1, size, f) == size; }

// A package base/name of count members named by MemberName, each 100 bytes in its own stream.
bool WriteScalePackage(const std::string& base, const std::string& name, const std::string& dir, uint32_t count) {
    Random random(count);
    std::vector<unsigned char> member = MixedBytes(100, random);
    std::vector<unsigned char> stream(compressBound(100));
    uLongf streamSize = stream.size();
    if (compress2(stream.data(), &streamSize, member.data(), member.size(), 3) != Z_OK) return false;
    std::filesystem::create_directories(std::filesystem::path(base + "/" + name).parent_path());
    FILE* data = fopen((base + "/" + name + ".zpd").c_str(), "wb");
    FILE* index = fopen((base + "/" + name + ".zpi").c_str(), "wb");
    bool ok = data && index;
    PackageHeader header{};
    header.Reset();
    header.headerSize = kIndexHeaderSize;
    header.entryCount = count;
    header.entryAreaSize = 0;
    header.freeCount = 0;
    unsigned char raw[kIndexHeaderSize];
    header.Encode(raw);
    ok = ok && WriteAll(data, raw, kDataHeaderSize) && WriteAll(index, raw, sizeof raw);
    uint32_t offset = kDataHeaderSize;
    for (uint32_t i = 0; ok && i < count; ++i) {
        std::string n = MemberName(dir, i);
        unsigned char length = static_cast<unsigned char>(n.size());
        PackageEntry entry{};
        entry.blockCount = 1;
        entry.unpackedSize = 100;
        entry.packedSize = static_cast<uint32_t>(streamSize);
        unsigned char fixed[kEntryFixedSize];
        entry.EncodeFixed(fixed);
        unsigned char record[kBlockRecordSize];
        BlockRecord{static_cast<uint32_t>(streamSize), 100, offset}.Encode(record);
        ok = WriteAll(index, &length, 1) && WriteAll(index, n.data(), n.size()) && WriteAll(index, fixed, sizeof fixed) &&
             WriteAll(index, record, sizeof record) && WriteAll(data, stream.data(), streamSize);
        header.entryAreaSize += static_cast<uint32_t>(11 + n.size() + 12);
        offset += static_cast<uint32_t>(streamSize);
    }
    header.Encode(raw);
    ok = ok && fseek(index, 0, SEEK_SET) == 0 && WriteAll(index, raw, sizeof raw);
    if (data && fclose(data) != 0) ok = false;
    if (index && fclose(index) != 0) ok = false;
    return ok;
}

// count names picked at random from the package's members (or misses beside them), flat.
std::vector<char> Sample(const std::string& dir, uint32_t members, size_t count, bool hits, Random& random) {
    std::vector<char> flat(count * kStride, '\0');
    for (size_t i = 0; i < count; ++i) {
        std::string n = MemberName(dir, static_cast<uint32_t>(random.Next() % members), hits ? 'm' : 'x');
        memcpy(&flat[i * kStride], n.c_str(), std::min(n.size(), kStride - 1));
    }
    return flat;
}

// Seconds per ZkFCheck over the sample; -1 when an answer is not the expected one.
double CheckSeconds(const std::vector<char>& flat, FILETYPE kind, bool expected) {
    size_t count = flat.size() / kStride;
    auto start = std::chrono::steady_clock::now();
    size_t right = 0;
    for (size_t i = 0; i < count; ++i) right += ZkFCheck(&flat[i * kStride], kind) == expected;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return right == count ? t / count : -1;
}

double Median(std::vector<double> v) {
    if (v.empty() || std::find(v.begin(), v.end(), -1.0) != v.end()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void AddCompared(Bench& b, const std::string& workload, const char* unit, double zk, const std::string& peer,
                 double peerValue, const char* ratioName, double target, bool atMost = false) {
    Row row{workload, unit, zk, peer, peerValue, ratioName, target};
    row.atMost = atMost;
    b.report.Add(row);
}

// Seconds of one read of memory that no cache holds: a chain of dependent reads over one
// random cycle through 128 MiB (each place given by the value read before).
double MemoryAccessSeconds() {
    const size_t slots = (128u << 20) / sizeof(uint32_t);
    std::vector<uint32_t> next(slots);
    for (size_t i = 0; i < slots; ++i) next[i] = static_cast<uint32_t>(i);
    Random random(1);
    for (size_t i = slots - 1; i > 0; --i) std::swap(next[i], next[random.Next() % i]);  // one cycle
    const size_t reads = 2000000;
    uint32_t at = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < reads; ++i) at = next[at];
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return at == slots ? -1 : t / reads;  // never -1; keeps the chain from being dropped
}

std::string Count(uint32_t n) { return n == 1000 ? "1,000" : n == 100000 ? "100,000" : "1,000,000"; }

}  // namespace

void RunScale(Bench& b) {
    const DataSet& d = b.data;
    const uint32_t sizes[] = {1000, 100000, 1000000};
    const int kPackages = 16;
    const uint32_t kSetMembers = 5000;
    for (uint32_t n : sizes)
        if (!WriteScalePackage(d.base, "pkg/scale" + std::to_string(n), "sc", n)) {
            fprintf(stderr, "zkbench: cannot write the scale package of %u members\n", n);
            return;
        }
    if (!WriteScalePackage(d.base, "pkg/scale0", "sc", 0)) return;
    std::vector<std::string> set;
    for (int p = 0; p < kPackages; ++p) {
        char name[32];
        snprintf(name, sizeof name, "pkg/set%02d", p);
        set.push_back(name);
        if (!WriteScalePackage(d.base, name, "s" + std::to_string(p), kSetMembers)) return;
    }
    const size_t checks = b.config.quick ? 50000 : 200000;
    Random random(b.config.seed);

    // Sizes: each round opens each package afresh (timed), then times hits and misses.
    double emptyHeap = 0;
    {
        ZkStart(d, {});
        ReleaseFreeHeap();
        long long before = HeapBytesInUse();
        ZkPackagesOpen("pkg/scale0");
        emptyHeap = static_cast<double>(HeapBytesInUse() - before);
    }
    std::vector<std::vector<char>> hitSamples, missSamples;
    for (uint32_t n : sizes) {
        hitSamples.push_back(Sample("sc", n, checks, true, random));
        missSamples.push_back(Sample("sc", n, checks, false, random));
    }
    const int rounds = b.config.rounds;
    std::vector<std::vector<double>> opens(3), hits(3), misses(3);
    std::vector<double> bytesPerMember(3, -1);
    for (int r = 0; r < rounds + 1; ++r) {  // round 0 warms up
        for (size_t s = 0; s < 3; ++s) {
            ZkStart(d, {});
            ReleaseFreeHeap();
            long long heap = HeapBytesInUse();
            auto start = std::chrono::steady_clock::now();
            ZkPackagesOpen(("pkg/scale" + std::to_string(sizes[s])).c_str());
            double open = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (r == 0) {
                bytesPerMember[s] = (HeapBytesInUse() - heap - emptyHeap) / sizes[s];
                continue;
            }
            opens[s].push_back(open);
            hits[s].push_back(CheckSeconds(hitSamples[s], FILETYPE_PACKED, true));
            misses[s].push_back(CheckSeconds(missSamples[s], FILETYPE_PACKED, false));
        }
    }
    ZkPackagesShutdown();
    for (size_t s = 0; s < 3; ++s) {
        std::string what = " (" + Count(sizes[s]) + " members)";
        AddCompared(b, "scale-open" + what, "ms", Median(opens[s]) * 1e3, "", -1, "scale-open", 0);
        AddCompared(b, "scale-memory" + what, "bytes/member", bytesPerMember[s], "goal", 110,
                    ("scale-memory-" + std::to_string(sizes[s]) + "-vs-goal").c_str(), 1.0, true);
    }
    for (size_t s = 1; s < 3; ++s) {
        std::string what = " (" + Count(sizes[s]) + " members)";
        double h = Median(hits[s]), h0 = Median(hits[0]), m = Median(misses[s]), m0 = Median(misses[0]);
        AddCompared(b, "scale-hit" + what, "ns/check", h * 1e9, "the same at 1,000 members", h0 * 1e9,
                    ("scale-hit-" + std::to_string(sizes[s]) + "-vs-1000").c_str(), 2.0, true);
        AddCompared(b, "scale-miss" + what, "ns/check", m * 1e9, "the same at 1,000 members", m0 * 1e9,
                    ("scale-miss-" + std::to_string(sizes[s]) + "-vs-1000").c_str(), 2.0, true);
    }
    // A hit must read the member's name, which at 1,000,000 members no cache holds: the cost
    // at 1,000 members plus one memory read is the floor.
    double memory = MemoryAccessSeconds();
    AddCompared(b, "scale-hit (1,000,000 members)", "ns/check", Median(hits[2]) * 1e9,
                "hit at 1,000 members + one memory read", (Median(hits[0]) + memory) * 1e9,
                "scale-hit-1000000-vs-floor", 0, true);
    b.report.Note("scale: one memory read (dependent, random over 128 MiB) " + std::to_string(memory * 1e9) + " ns");
    b.report.Note("scale: 1,000 members: open " + std::to_string(Median(opens[0]) * 1e3) + " ms, hit " +
                  std::to_string(Median(hits[0]) * 1e9) + " ns, miss " + std::to_string(Median(misses[0]) * 1e9) +
                  " ns; heap of an empty package " + FormatBytes(static_cast<long long>(emptyHeap)) +
                  " (not counted per member)");

    // Misses over 1, 4 and 16 open packages of 5,000 members; the names are not in any of them.
    const int opened[] = {1, 4, 16};
    std::vector<char> missesOfSet = Sample("s15", kSetMembers, checks, false, random);
    for (FILETYPE kind : {FILETYPE_PACKED, FILETYPE_ANY}) {
        std::vector<std::vector<double>> t(3);
        for (int r = 0; r < rounds + 1; ++r)
            for (size_t k = 0; k < 3; ++k) {
                ZkStart(d, std::vector<std::string>(set.begin(), set.begin() + opened[k]));
                double seconds = CheckSeconds(missesOfSet, kind, false);
                if (r > 0) t[k].push_back(seconds);
            }
        ZkPackagesShutdown();
        const char* kindName = kind == FILETYPE_PACKED ? "FILETYPE_PACKED" : "FILETYPE_ANY";
        const char* ratio = kind == FILETYPE_PACKED ? "set-miss-packed" : "set-miss-any";
        for (size_t k = 1; k < 3; ++k)
            AddCompared(b, std::string("set-miss ") + kindName + " (" + std::to_string(opened[k]) + " packages)",
                        "ns/check", Median(t[k]) * 1e9, "the same over 1 package", Median(t[0]) * 1e9,
                        (std::string(ratio) + "-" + std::to_string(opened[k]) + "-vs-1").c_str(),
                        opened[k] == 16 ? 1.5 : 0, true);
    }
}
