// Looking into a package's records: stat (where the data file's bytes go) and verify
// (every record and every block checked against the format and the bytes on disk).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "DiskFiles.h"
#include "Damage.h"
#include "JsonWriter.h"
#include "PackageRef.h"
#include "PackageScan.h"
#include "Progress.h"
#include "ReadOrder.h"
#include "Results.h"
#include "common/paths.h"
#include "common/platform.h"
#include "package/PackageSpace.h"

namespace {

// A stretch of the data file that some record claims. Offset and size are 64 bits wide so that
// their sum does not wrap where the records' own fields might.
struct Span {
    uint64_t offset;
    uint64_t size;
    char kind;  // '#' live block, '.' free span
    std::string label;
};

// Puts live blocks and free spans into one list in ascending offset. CheckSpans depends on that
// order; DataMap only needs the kinds. Spans that begin at the same offset come in no fixed order.
std::vector<Span> SpansOf(const PackageScan& scan) {
    std::vector<Span> spans;
    for (const ScannedMember& member : scan.members)
        for (size_t k = 0; k < member.blocks.size(); ++k)
            spans.push_back({member.blocks[k].offset, member.blocks[k].storedSize, '#',
                             BlockLabel(k, member.name)});
    for (size_t i = 0; i < scan.freeSpans.size(); ++i)
        spans.push_back({scan.freeSpans[i].offset, scan.freeSpans[i].size, '.',
                         "free span " + std::to_string(i)});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });
    return spans;
}

// One character per cell of the data file: the kind that covers most of the cell's bytes.
std::string DataMap(const std::vector<Span>& spans, uint64_t length, size_t cells) {
    // Bytes of each kind per cell; what neither covers is worked out as dead further down.
    std::vector<uint64_t> live(cells, 0), free(cells, 0);
    // A fraction, since the length need not divide evenly: 100 bytes in 64 cells make 1.5625 a
    // cell. Edges are rounded down, so cell 0 holds 1 byte and cell 1 holds 2.
    double cellSize = static_cast<double>(length) / static_cast<double>(cells);
    for (const Span& span : spans) {
        // Cut to the file's length, so a record pointing past the end adds nothing for the part
        // that is not there.
        uint64_t begin = std::min(span.offset, length),
                 end = std::min(span.offset + span.size, length);
        for (size_t c = static_cast<size_t>(begin / cellSize); c < cells && begin < end; ++c) {
            uint64_t cellEnd = static_cast<uint64_t>((c + 1) * cellSize);
            // With 1.5625 bytes a cell, a span beginning at byte 1 starts the loop in cell 0,
            // whose end is also 1. Without this test part would be 0 or wrap below it.
            if (cellEnd <= begin) continue;  // rounding at a cell edge
            uint64_t part = std::min(end, cellEnd) - begin;
            (span.kind == '#' ? live : free)[c] += part;
            // The span is eaten cell by cell; the loop ends when begin reaches end.
            begin += part;
        }
    }
    std::string map;
    for (size_t c = 0; c < cells; ++c) {
        uint64_t size =
            static_cast<uint64_t>((c + 1) * cellSize) - static_cast<uint64_t>(c * cellSize);
        // Overlapping records can cover more than the cell holds; the min keeps the unsigned
        // subtraction from wrapping.
        uint64_t dead = size - std::min(size, live[c] + free[c]);
        // The file's header belongs to no span, so it is taken off the first cell's uncovered
        // bytes and not drawn as dead.
        if (c == 0 && size > 0) dead -= std::min(dead, static_cast<uint64_t>(kDataHeaderSize));
        // Ties go to live, then to free: a cell with 40 live, 40 free and 20 dead bytes is drawn
        // '#'.
        map += live[c] >= free[c] && live[c] >= dead ? '#' : free[c] >= dead ? '.' : 'x';
    }
    return map;
}

// Multiplying by 100.0 first makes the division a floating one, and a whole of 0 gives 0.0%
// instead of a division by zero. 1 of 8 prints as " 12.5%", padded so that columns line up.
std::string Share(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f%%", whole ? 100.0 * part / whole : 0.0);
    return text;
}

// The text form of the figures that OrderReadingJson writes; a figure added to one belongs in the
// other too.
void PrintOrderReading(const ReadOrder& order, const OrderReading& reading) {
    std::printf("read order %s: %s, %llu in the package\n", order.path.c_str(),
                Progress::Count(reading.names, "name").c_str(),
                static_cast<unsigned long long>(reading.held));
    std::printf("  in sequence %llu of %s (%s)\n", static_cast<unsigned long long>(reading.inSequence),
                Progress::Count(reading.steps, "step").c_str(), Share(reading.inSequence, reading.steps).c_str());
    std::printf("  forward     %s past %llu bytes\n", Progress::Count(reading.skips, "skip").c_str(),
                static_cast<unsigned long long>(reading.skipped));
    std::printf("  backward    %s back %llu bytes\n", Progress::Count(reading.backward, "seek").c_str(),
                static_cast<unsigned long long>(reading.backwardBytes));
    std::printf("  read        %llu bytes of blocks\n", static_cast<unsigned long long>(reading.bytes));
}

// Writes a key and its object into an object that is still open, so RunStat calls it before its
// own EndObject.
void OrderReadingJson(JsonWriter& json, const ReadOrder& order, const OrderReading& reading) {
    json.Key("order")
        .BeginObject()
        .Field("list", order.path)
        .Field("names", reading.names)
        .Field("held", reading.held)
        .Field("steps", reading.steps)
        .Field("in_sequence", reading.inSequence)
        .Field("skips", reading.skips)
        .Field("skipped", reading.skipped)
        .Field("backward", reading.backward)
        .Field("backward_bytes", reading.backwardBytes)
        .Field("bytes", reading.bytes)
        .EndObject();
}

// Scans the records once and derives the totals from them; blocks are not read or inflated here.
// Both output forms print the same totals, so whatever is computed has to be ready before the
// --json branch returns.
int RunStat(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    ReadOrder order;
    if (options.Has("--order") && !LoadReadOrder(options.Value("--order"), order)) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    // Measured without --order as well, on an empty order; the reading is printed only when the
    // option was given.
    OrderReading reading = MeasureReadOrder(order, scan);
    // A negative length means that the data file could not be opened, and it has to be turned away
    // before the cast to unsigned.
    if (scan.dataLength < 0)
        return Fail(ref.DataPath(), "cannot open the data file", ZKPRESULT_OPENFAILED);
    uint64_t length = static_cast<uint64_t>(scan.dataLength);
    uint64_t live = 0, free = 0, blocks = 0;
    for (const ScannedMember& member : scan.members)
        for (const BlockRecord& block : member.blocks) live += block.storedSize, ++blocks;
    for (const FreeRecord& span : scan.freeSpans) free += span.size;
    // A file shorter than its header counts only the bytes it has.
    uint64_t header = std::min<uint64_t>(length, kDataHeaderSize);
    uint64_t used = header + live + free;
    // Of 1000 bytes with a header of 32, 700 live and 100 free, used is 832 and dead 168, so 268
    // can be reclaimed. Were 1000 live and none free, used would be 1032: dead stays 0 instead of
    // wrapping, and the 32 bytes too many are reported as the overlap.
    uint64_t dead = length > used ? length - used : 0;
    if (options.Has("--json")) {
        JsonWriter json;
        json.BeginObject()
            .Field("data_file", ref.DataPath())
            .Field("length", length)
            .Field("header", header)
            .Field("live", live)
            .Field("free", free)
            .Field("dead", dead)
            .Field("reclaimable", free + dead)
            .Field("members", scan.members.size())
            .Field("blocks", blocks)
            .Field("free_spans", scan.freeSpans.size())
            .Field("overlap", used > length ? used - length : 0);
        if (options.Has("--order")) OrderReadingJson(json, order, reading);
        json.EndObject();
        return kExitOk;
    }
    std::printf("data file %s: %llu bytes\n", ref.DataPath().c_str(),
                static_cast<unsigned long long>(length));
    std::printf("  header %12llu bytes\n", static_cast<unsigned long long>(header));
    std::printf("  live   %12llu bytes %s in %s of %s\n", static_cast<unsigned long long>(live),
                Share(live, length).c_str(), Progress::Count(blocks, "block").c_str(),
                Progress::Count(scan.members.size(), "member").c_str());
    std::printf("  free   %12llu bytes %s in %s\n", static_cast<unsigned long long>(free),
                Share(free, length).c_str(),
                Progress::Count(scan.freeSpans.size(), "span").c_str());
    std::printf("  dead   %12llu bytes %s\n", static_cast<unsigned long long>(dead),
                Share(dead, length).c_str());
    std::printf("compaction would reclaim %llu bytes (%s)\n",
                static_cast<unsigned long long>(free + dead), Share(free + dead, length).c_str());
    // Possible when records overlap or run past the end. stat only gives the sum; verify names the
    // records.
    if (used > length)
        std::printf("records cover %llu bytes more than the data file holds: run 'zkpack verify'\n",
                    static_cast<unsigned long long>(used - length));
    const size_t cells = 64;
    // An empty file has no map, because DataMap divides by the cell size, which would be 0. The
    // bytes a cell are rounded up: 1000 bytes in 64 cells are shown as 16.
    if (length > 0)
        std::printf("map [%s]  # live  . free  x dead, %llu bytes a cell\n",
                    DataMap(SpansOf(scan), length, cells).c_str(),
                    static_cast<unsigned long long>((length + cells - 1) / cells));
    if (options.Has("--order")) PrintOrderReading(order, reading);
    return kExitOk;
}

void CheckDataHeader(const PackageRef& ref, const PackageScan& scan, Damage& damage) {
    // Adds at most one fault: each test returns once it has reported, since the later ones build
    // on it.
    if (scan.dataLength < 0) {
        damage.Add(ref.DataPath(), "the data file cannot be opened", ZKPRESULT_OPENFAILED);
        return;
    }
    // Has to come before the memcpy, which takes the full kDataHeaderSize bytes from this string.
    if (scan.dataHeader.size() < kDataHeaderSize) {
        damage.Add(ref.DataPath(),
                   "data file cut short: its header has " + std::to_string(scan.dataHeader.size()) +
                       " of 32 bytes",
                   ZKPRESULT_READFAILED);
        return;
    }
    // The data header is the index header's first 32 bytes: decoded as one, its counts zero.
    unsigned char raw[kIndexHeaderSize] = {0};
    std::memcpy(raw, scan.dataHeader.data(), kDataHeaderSize);
    PackageHeader data;
    data.Decode(raw);
    const std::string mismatch = "data file header does not match the index header: ";
    // Compared before the other fields; when the magic differs, they are not looked at.
    if (std::memcmp(scan.header.magic, data.magic, sizeof data.magic) != 0) {
        damage.Add(ref.DataPath(), mismatch + "magic", ZKPRESULT_BADFORMAT);
        return;
    }
    // Pairs each field's two values with the words for the message, so a further header field is
    // compared by adding a row.
    const struct {
        const char* field;
        uint32_t index, data;
    } words[] = {{"format word A", scan.header.wordA, data.wordA},
                 {"format word B", scan.header.wordB, data.wordB},
                 {"format word C", scan.header.wordC, data.wordC},
                 {"compression level", scan.header.level, data.level}};
    for (const auto& word : words) {
        // Equal fields are passed over; the first that differs is reported and ends the check.
        if (word.index == word.data) continue;
        damage.Add(ref.DataPath(),
                   mismatch + word.field + " is " + std::to_string(word.index) + " in the index, " +
                       std::to_string(word.data) + " in the data file",
                   ZKPRESULT_BADFORMAT);
        return;
    }
}

// The text and result of a fault of a member's own records (found by the index parser).
void AddMemberFault(const std::string& file, const ScannedMember& member, const IndexFault& fault,
                    Damage& damage) {
    // Used by the two kinds that concern a single block; the others begin with the member's name.
    const std::string label = BlockLabel(fault.block, member.name);
    // fault.value is what the records hold, and fault.expected, where it is printed, what they
    // should agree with. Each kind has its own result code, which verify --json prints by name.
    switch (fault.kind) {
    case IndexFaultKind::kBlockCount:
        damage.Add(file,
                   member.name + ": " + std::to_string(fault.value) + " blocks for " +
                       std::to_string(member.unpackedSize) + " bytes, expected " + std::to_string(fault.expected),
                   ZKPRESULT_BADBLOCK);
        break;
    // The upper bound is 65536 more than the 2097152 bytes a block holds, so a stored size above
    // the unpacked size is not a fault in itself.
    case IndexFaultKind::kStoredSize:
        damage.Add(file, label + ": stored size " + std::to_string(fault.value) + " is outside 1 to 2162688",
                   ZKPRESULT_READFAILED);
        break;
    case IndexFaultKind::kBlockHolds:
        damage.Add(file,
                   label + ": holds " + std::to_string(fault.value) +
                       " bytes, blocks hold 2097152 (the last one up to that)",
                   ZKPRESULT_OUTOFRANGE);
        break;
    case IndexFaultKind::kUnpackedSum:
        damage.Add(file,
                   member.name + ": the blocks hold " + std::to_string(fault.value) + " bytes, the entry says " +
                       std::to_string(fault.expected),
                   ZKPRESULT_OUTOFRANGE);
        break;
    case IndexFaultKind::kPackedSum:
        damage.Add(file,
                   member.name + ": the blocks store " + std::to_string(fault.value) +
                       " bytes, the entry's packed size is " + std::to_string(fault.expected),
                   ZKPRESULT_OPENFAILED);
        break;
    default:
        break;
    }
}

// True for the kinds that belong to one block. CheckMemberRecords prints these beside that block's
// range check and the remaining kinds before or after the blocks.
bool IsBlockFault(const IndexFault& fault) {
    return fault.kind == IndexFaultKind::kStoredSize || fault.kind == IndexFaultKind::kBlockHolds;
}

// The member's own faults, each block's beside where its bytes lie; then what its blocks can
// back and how their sizes add up.
void CheckMemberRecords(const std::string& file, const ScannedMember& member,
                        uint64_t dataLength, Damage& damage) {
    char normal[kMaxPath] = {0};
    // A name gets one of the two faults at most. One with a NUL is kept out of this branch,
    // because c_str() ends at the NUL and the comparison would be with a shortened name;
    // IsListablePath gets the full length and judges it below.
    if (member.name.size() < kMaxPath && NormalizePath(normal, member.name.c_str()) &&
        member.name != normal && member.name.find('\0') == std::string::npos)
        damage.Add(file,
                   member.name +
                       ": the name is not in lower case with '/' separators, so no lookup finds it",
                   ZKPRESULT_NOTFOUND);
    // A NUL, or an empty, "." or ".." component: ZkFListDir leaves such a member out.
    else if (!IsListablePath(member.name.data(), member.name.size()))
        damage.Add(file, ShownName(member.name) + ": not a name that listings show", ZKPRESULT_NOTFOUND);
    // The faults are gone through in three passes so that they come out in reading order: the
    // block count, then block by block, then the sums.
    for (const IndexFault& fault : member.faults)
        if (fault.kind == IndexFaultKind::kBlockCount) AddMemberFault(file, member, fault, damage);
    for (size_t k = 0; k < member.blocks.size(); ++k) {
        // fault.block is matched with k, so a block's own fault stands just before the fault about
        // where its bytes lie.
        for (const IndexFault& fault : member.faults)
            if (IsBlockFault(fault) && fault.block == k) AddMemberFault(file, member, fault, damage);
        const BlockRecord& block = member.blocks[k];
        // The sum is made in 64 bits, so a large offset cannot wrap back into range. The end may
        // equal the length: in a file of 1000 bytes, 100 bytes at 900 fit and 100 at 901 do not.
        // An offset below kDataHeaderSize would point into the header.
        if (block.offset < kDataHeaderSize ||
            static_cast<uint64_t>(block.offset) + block.storedSize > dataLength)
            damage.Add(file,
                       BlockLabel(k, member.name) + ": bytes " + std::to_string(block.offset) + " to " +
                           std::to_string(static_cast<uint64_t>(block.offset) + block.storedSize) +
                           " lie outside the data file's " + std::to_string(dataLength) + " bytes",
                       ZKPRESULT_READFAILED);
    }
    // Looks at all blocks together, once a member, and so comes after the loop over single blocks.
    if (member.unpackedSize > BackedSize(member.blocks.data(), member.blocks.size(), dataLength))
        damage.Add(file,
                   member.name + ": its size of " + std::to_string(member.unpackedSize) +
                       " bytes is more than the stored bytes of its blocks can inflate to",
                   ZKPRESULT_READFAILED);
    // The sums come last, when the faults of the blocks that may explain them have been named.
    for (const IndexFault& fault : member.faults)
        if (fault.kind == IndexFaultKind::kUnpackedSum || fault.kind == IndexFaultKind::kPackedSum)
            AddMemberFault(file, member, fault, damage);
}

void CheckSpans(const std::string& index, const PackageScan& scan, uint64_t dataLength,
                Damage& damage) {
    // Free spans are held against the file's bounds here by the rule that CheckMemberRecords
    // applies to blocks; the overlap test afterwards takes both together.
    for (size_t i = 0; i < scan.freeSpans.size(); ++i) {
        const FreeRecord& span = scan.freeSpans[i];
        if (span.offset < kDataHeaderSize ||
            static_cast<uint64_t>(span.offset) + span.size > dataLength)
            damage.Add(index,
                       "free span " + std::to_string(i) + ": bytes " + std::to_string(span.offset) +
                           " to " + std::to_string(static_cast<uint64_t>(span.offset) + span.size) +
                           " lie outside the data file's " + std::to_string(dataLength) + " bytes",
                       ZKPRESULT_READFAILED);
    }
    // Sorted by offset, so one pass finds the overlaps.
    std::vector<Span> spans = SpansOf(scan);
    // reach is the furthest end seen so far and reacher the span that set it. Comparing neighbours
    // alone would miss some: with 32 to 1000, 100 to 200 and 300 to 400, the third is clear of the
    // second but lies inside the first. Here reach stays at 1000, and both later spans are
    // reported against the first.
    uint64_t reach = 0;
    const Span* reacher = nullptr;
    for (const Span& span : spans) {
        // A span of no bytes cannot overlap anything, nor may it become the reacher.
        if (span.size == 0) continue;
        // An offset equal to reach only touches the span before it, which is how neighbours
        // normally lie.
        if (reacher && span.offset < reach)
            damage.Add(index, span.label + " overlaps " + reacher->label,
                       ZKPRESULT_READFAILED);
        if (span.offset + span.size > reach) {
            reach = span.offset + span.size;
            // The pointer stays good because the vector does not change during the loop.
            reacher = &span;
        }
    }
}

// Reads and inflates every block whose record lies inside the data file.
void CheckStreams(const PackageRef& ref, const PackageScan& scan, uint64_t dataLength,
                  Damage& damage) {
    std::unique_ptr<zkplat::ReadOnlyFile> data = zkplat::OpenReadOnly(ref.DataPath().c_str());
    if (!data) return;
    uint64_t total = 0;
    // The expected total comes from the members' packed sizes, while done adds up the blocks
    // really read; where blocks are skipped or the sizes disagree, done need not end at total.
    for (const ScannedMember& member : scan.members) total += member.packedSize;
    Progress progress("member", scan.members.size(), total);
    uint64_t done = 0;
    for (size_t m = 0; m < scan.members.size(); ++m) {
        const ScannedMember& member = scan.members[m];
        for (size_t k = 0; k < member.blocks.size(); ++k) {
            progress.Update(m, done, member.name);  // by block: it moves inside a large member
            const BlockRecord& block = member.blocks[k];
            // Must precede the read: it bounds the size taken from the record to kPackedCapacity
            // and the range to the file, so a damaged record cannot ask for an enormous buffer.
            if (block.offset < kDataHeaderSize || block.storedSize > kPackedCapacity ||
                static_cast<uint64_t>(block.offset) + block.storedSize > dataLength)
                continue;  // reported with the records
            std::string stream;
            if (!ReadAt(*data, block.offset, block.storedSize, stream)) {
                // Progress is finished before a fault is added, here and below, since faults are
                // printed on standard error as well.
                progress.Finish();
                damage.Add(ref.DataPath(), BlockLabel(k, member.name) + ": cannot be read",
                           ZKPRESULT_READFAILED);
                continue;
            }
            // Counted once read, whether or not the block then inflates.
            done += block.storedSize;
            // An empty string means that the stream inflates to the size in its record. After a
            // fault the loop goes on, so one run names each bad block.
            std::string problem = CheckStream(stream, block.unpackedSize, kBlockSize);
            if (!problem.empty()) {
                progress.Finish();
                damage.Add(ref.DataPath(), BlockLabel(k, member.name) + ": " + problem,
                           ZKPRESULT_COMPRESSFAILED);
            }
        }
    }
    progress.Finish();
}

// The library's own reading of the package must agree with the records.
void CheckThroughLibrary(const PackageRef& ref, const PackageScan& scan, Damage& damage) {
    // Has to come before OpenPackage, which is given the bare name without a directory.
    UseBaseDirectory(ref.directory);
    IZkPackage* package = ZkPackageCreate();
    if (!package) return;
    int result = package->OpenPackage(ref.name.c_str(), 0);
    if (result != ZKPRESULT_OK) {
        damage.Add(ref.IndexPath(), "the library does not open the package", result);
    } else {
        std::string buffer;
        for (const ScannedMember& member : scan.members) {
            // Passed by address, so it is set anew for each member.
            unsigned long size = member.unpackedSize;
            // One byte more than the member, so an empty member still has a byte to point at. The
            // string is reused from member to member and keeps its memory.
            buffer.resize(size + 1);
            result = package->LoadFile(member.name.c_str(), &buffer[0], &size);
            if (result != ZKPRESULT_OK)
                damage.Add(ref.IndexPath(), "the library cannot read " + member.name, result);
        }
    }
    package->Release();
}

// Says what the library's open does with a waiting index beside the package.
WaitingIndexFate NoteWaitingIndex(const PackageRef& ref, Damage& damage) {
    // RunVerify uses the fate returned here twice: to pick the index it checks, and to decide
    // whether the library may open the package at all.
    const std::string waiting = ref.IndexPath() + ".NEW";
    const WaitingIndexFate fate = JudgeWaitingIndex(ref);
    switch (fate) {
    case WaitingIndexFate::kNone:
        break;
    case WaitingIndexFate::kRemoved:
        damage.Note(waiting, "an interrupted compaction left this index waiting beside " +
                                 ref.DataPath() + ".NEW: the next open removes it and keeps " +
                                 ref.IndexPath() + ", which is checked");
        break;
    case WaitingIndexFate::kLeftAside:
        damage.Note(waiting, "left aside by the library: it is no complete index of the whole "
                             "data file, or " + ref.IndexPath() + " is one");
        break;
    case WaitingIndexFate::kTakesPlace:
        damage.Note(waiting, "an interrupted compaction is waiting: this index describes the data "
                             "file and takes the place of " + ref.IndexPath() +
                                 " at the next open; it is checked in its place");
        break;
    }
    return fate;
}

// The counts are parameters and not taken from a scan, because RunVerify also calls this with
// zeros when the index could not be scanned. "ok" is true exactly when "faults" is empty.
void PrintVerifyJson(const PackageRef& ref, size_t members, size_t blocks, size_t spans,
                     const Damage& damage) {
    JsonWriter json;
    json.BeginObject()
        .Field("package", ref.IndexPath())
        .Field("ok", damage.Empty())
        .Field("members", members)
        .Field("blocks", blocks)
        .Field("free_spans", spans)
        .Key("faults")
        .BeginArray();
    for (const Damage::Fault& fault : damage.Faults())
        json.BeginObject()
            .Field("file", fault.file)
            .Field("what", fault.text)
            .Field("result", ResultName(fault.result))
            .EndObject();
    json.EndArray().EndObject();
}

// Collects the faults of all checks in one Damage, going from the records to the stored bytes and
// last to the library. Only a failed scan ends the run early; after other faults the checks go on,
// so one run shows as much as it can. The exit status depends on the faults alone, whichever
// output form is chosen.
int RunVerify(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackageScan scan;
    Damage damage;
    const WaitingIndexFate fate = NoteWaitingIndex(ref, damage);
    // The fate has to be known first: with an index waiting to take the place of the old one, the
    // waiting index is scanned and named in the messages.
    const std::string index = IndexTheOpenReads(ref, fate);
    // When the scan fails, its first entry in scan.damage is the reason given. --json still prints
    // a complete object, with counts of 0.
    if (!ScanPackage(index, ref.DataPath(), scan)) {
        damage.Add(index, scan.damage.front(), ZKPRESULT_OPENFAILED);
        if (options.Has("--json")) PrintVerifyJson(ref, 0, 0, 0, damage);
        return kExitFailure;
    }
    // A scan that succeeds can have found damage too, and that counts as faults like the rest.
    for (const std::string& found : scan.damage) damage.Add(index, found, ZKPRESULT_OPENFAILED);
    // Without an index header that was read and has the right magic there is nothing to hold the
    // data file's header against.
    if (scan.headerRead && scan.header.MagicMatches())
        CheckDataHeader(ref, scan, damage);
    // A data file that cannot be opened counts as 0 bytes long, so each block and free span is
    // then reported as lying outside it.
    uint64_t dataLength = scan.dataLength < 0 ? 0 : static_cast<uint64_t>(scan.dataLength);
    std::set<std::string> names;
    size_t blocks = 0;
    for (const ScannedMember& member : scan.members) {
        // insert says false in second when the name is already there, so a name listed three times
        // gives two faults.
        if (!names.insert(member.name).second)
            damage.Add(index, member.name + ": the name is listed twice", ZKPRESULT_OPENFAILED);
        CheckMemberRecords(index, member, dataLength, damage);
        blocks += member.blocks.size();
    }
    CheckSpans(index, scan, dataLength, damage);
    // Comes after the record checks, which report the out-of-range blocks that CheckStreams passes
    // over.
    if (scan.dataLength >= 0) CheckStreams(ref, scan, dataLength, damage);
    // The library's open would finish the interrupted step on disk, which verify leaves alone.
    const bool openChangesNothing =
        fate == WaitingIndexFate::kNone || fate == WaitingIndexFate::kLeftAside;
    // Only a package with no fault so far goes to the library: the buffers there are sized from
    // the records, which have by now been checked against the blocks.
    if (damage.Empty() && openChangesNothing) CheckThroughLibrary(ref, scan, damage);
    // Tells the user that an otherwise faultless package had its last check left out; with faults
    // the library reading is skipped anyway.
    if (damage.Empty() && !openChangesNothing)
        damage.Note(ref.IndexPath(), "not read through the library, whose open would finish the "
                                     "interrupted step on disk");
    // The same rule for the exit status as in the text form below, where a fault count or the OK
    // line is printed instead.
    if (options.Has("--json")) {
        PrintVerifyJson(ref, scan.members.size(), blocks, scan.freeSpans.size(), damage);
        return damage.Empty() ? kExitOk : kExitFailure;
    }
    if (!damage.Empty()) {
        std::printf("%s: %zu fault%s\n", index.c_str(), damage.Count(),
                    damage.Count() == 1 ? "" : "s");
        return kExitFailure;
    }
    // Quiet drops only this line; the exit status still tells that the package passed.
    if (!Quiet()) std::printf("%s: OK, %s, %s, %s\n", index.c_str(),
                Progress::Count(scan.members.size(), "member").c_str(),
                Progress::Count(blocks, "block").c_str(),
                Progress::Count(scan.freeSpans.size(), "free span").c_str());
    return kExitOk;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. RunStat and RunVerify read Args()[0] without a test, so they must be reached with the
// PKG argument present. In the option lists the flag is true for --order, whose value is read, and
// false for --json, which is only tested for.
const std::vector<Command>& InspectCommands() {
    static const std::vector<Command> commands = {
        {"stat",
         "PKG [--order LIST] [--json]",
         "live, free and dead bytes of the data file, and a map of it",
         "Live bytes belong to members' blocks, free bytes to the spans removed members left,\n"
         "dead bytes to nothing (an add that failed part-way). Compaction reclaims free and\n"
         "dead bytes.\n"
         "--json: {\"data_file\", \"length\", \"header\", \"live\", \"free\", \"dead\", \"reclaimable\",\n"
         "\"members\", \"blocks\", \"free_spans\", \"overlap\"} (bytes and counts; overlap: bytes the\n"
         "records cover beyond the data file's end).\n"
         "\n--order LIST (names one a line, as create --order takes them) adds how a read of\n"
         "LIST's members in LIST's order goes through the data file: a step leads from the end\n"
         "of one listed member's last block to the first block of the next listed member the\n"
         "package holds (empty members have no block and are passed over). \"in sequence\"\n"
         "counts the steps that go on at the very next byte; the others skip forward past\n"
         "bytes or seek backward. A package built with 'create --order LIST' reads every\n"
         "step in sequence. --json adds \"order\": {\"list\", \"names\", \"held\", \"steps\",\n"
         "\"in_sequence\", \"skips\", \"skipped\", \"backward\", \"backward_bytes\", \"bytes\"}\n"
         "(held: names the package holds; skipped, backward_bytes: bytes passed over forward\n"
         "and gone back over; bytes: stored bytes of the listed members).\n",
         {{"--json", false}, {"--order", true}},
         1,
         1,
         RunStat},
        {"verify",
         "PKG",
         "check every record and inflate every block",
         "Checks the index (header, every record within the file, sizes adding up, member\n"
         "names that lookups and listings reach), that the data file's header matches it, that every block and free span lies inside the data\n"
         "file without overlapping another, and that every block inflates to its size; then\n"
         "reads every member through the library. Prints each fault; exit status 1 on any.\n"
         "A package is judged as the library's open finds it: when an interrupted compaction\n"
         "(or create) left a waiting index that the open would put in place, that index is\n"
         "checked instead, and said to be waiting. verify changes nothing on disk.\n"
         "--json: {\"package\", \"ok\", \"members\", \"blocks\", \"free_spans\", \"faults\": [{\"file\",\n"
         "\"what\", \"result\"}]} (faults are printed on standard error too).\n",
         {{"--json", false}},
         1,
         1,
         RunVerify},
    };
    return commands;
}
