// sync: makes a package hold exactly the files of a tree, rewriting only what changed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "DiskFiles.h"
#include "MemberBytes.h"
#include "OrderedWork.h"
#include "PackageAdd.h"
#include "PackageRef.h"
#include "PackageScan.h"
#include "Progress.h"
#include "Results.h"
#include "package/PackageFormat.h"

namespace {

using PackagePtr = std::unique_ptr<IZkPackage, PackageCloser>;

// Whether the file holds the member's bytes, and the warning to print when the member cannot
// be read. Sizes are compared first; a member that cannot be read counts as changed
// (replacing it mends it), and so does a file that cannot be read now (its add then says why).
struct Comparison {
    bool same = false;
    std::string warning;
};

void CompareWithMember(IZkPackage& package, const SourceFile& file,
                       const ScannedMember& member, const std::map<std::string, uint64_t>& backed,
                       Comparison& out) {
    if (file.size != member.unpackedSize) return;
    std::string stored, disk;
    int result = LoadMember(package, file.name, backed, stored);
    if (result != ZKPRESULT_OK) {
        out.warning = "cannot read " + file.name + " (" + ResultName(result) + "); it is replaced from " + file.path;
        return;
    }
    out.same = ReadWholeFile(file.path, disk) && disk == stored;
}

// Whether each of the files held names holds its member's bytes, compared on jobs workers
// (each file read and its member inflated, several at once: the package's reads are safe on
// any thread) and taken in order, with the warnings printed in that order.
std::vector<char> CompareOnWorkers(IZkPackage& package, const PackageRef& ref, const std::vector<SourceFile>& files,
                                   const std::vector<size_t>& held,
                                   const std::map<std::string, const ScannedMember*>& members,
                                   const std::map<std::string, uint64_t>& backed, unsigned jobs) {
    OrderedWork<Comparison> comparisons(held.size(), jobs, jobs + 2, [&](size_t k, Comparison& out) {
        const SourceFile& file = files[held[k]];
        CompareWithMember(package, file, *members.at(file.name), backed, out);
    });
    std::vector<char> same(held.size(), 0);
    for (size_t k = 0; k < held.size(); ++k) {
        const Comparison& comparison = comparisons.Take(k);
        if (!comparison.warning.empty()) Warn(ref.IndexPath(), comparison.warning);
        same[k] = comparison.same;
    }
    return same;
}

// The bytes of the data file that no record covers (an add that failed part way).
uint64_t DeadBytes(const PackageScan& scan) {
    if (scan.dataLength < 0) return 0;
    uint64_t length = static_cast<uint64_t>(scan.dataLength);
    uint64_t used = std::min<uint64_t>(length, kDataHeaderSize);
    for (const ScannedMember& member : scan.members)
        for (const BlockRecord& block : member.blocks) used += block.storedSize;
    for (const FreeRecord& span : scan.freeSpans) used += span.size;
    return length > used ? length - used : 0;
}

uint64_t FreeBytes(const PackageScan& scan) {
    uint64_t free = 0;
    for (const FreeRecord& span : scan.freeSpans) free += span.size;
    return free;
}

// Removals come before the adds, so a file that took the place of a directory (or a
// directory that took a file's) never meets the old name's member. Until the index is
// saved at the end the library writes new blocks only past the data the saved index
// uses, so a sync cut short leaves the package as it was.
int RunSync(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    unsigned jobs = 1;
    if (int status = CollectAddFiles("sync", options, ref, files, bytes, jobs)) return status;
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    const std::map<std::string, const ScannedMember*> members = MembersByName(scan);
    const std::map<std::string, uint64_t> backed = BackedSizes(scan);

    // A name given twice is taken from its last file, as add's replacement would leave it.
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < files.size(); ++i) last[files[i].name] = i;
    std::vector<SourceFile> changed;
    uint64_t changedBytes = 0;
    size_t fresh = 0, replaced = 0, unchanged = 0;
    std::vector<size_t> held;  // the files that have a member
    for (size_t i = 0; i < files.size(); ++i)
        if (last[files[i].name] == i && members.count(files[i].name)) held.push_back(i);
    const std::vector<char> same = CompareOnWorkers(*package, ref, files, held, members, backed, jobs);
    size_t next = 0;  // the next of held
    for (size_t i = 0; i < files.size(); ++i) {
        const SourceFile& file = files[i];
        if (last[file.name] != i) continue;
        if (next < held.size() && held[next] == i) {
            if (same[next++]) {
                ++unchanged;
                continue;
            }
            ++replaced;
        } else {
            ++fresh;
        }
        changed.push_back(file);  // in the order of the walk, or of --order
        changedBytes += file.size;
    }

    int status = kExitOk;
    size_t removed = 0;
    for (const auto& member : members) {
        if (last.count(member.first)) continue;
        int result = package->RemoveFile(member.first.c_str());
        if (result != ZKPRESULT_OK) {
            status = Fail(ref.IndexPath(), "cannot remove " + member.first, result);
            continue;
        }
        ++removed;
        if (Verbose()) std::printf("removed %s\n", member.first.c_str());
    }
    bool warned = false;
    if (!changed.empty() &&
        !AddSourceFiles(*package, changed, changedBytes, ref.IndexPath(), ref.DataPath(),
                        "added to", jobs, warned))
        status = kExitFailure;
    errno = 0;
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK)
        return Fail(ref.IndexPath(), WithReason("cannot write the index", errno), saved);
    package.reset();
    if (warned) status = kExitFailure;
    if (Quiet()) return status;
    PackageScan after;
    uint64_t reclaim = 0;
    if (ScanPackage(ref.IndexPath(), ref.DataPath(), after) && after.complete)
        reclaim = FreeBytes(after) + DeadBytes(after);  // what compaction gives back
    std::printf("synced %s: %zu new, %zu changed, %zu removed, %zu unchanged; 'zkpack compact' "
                "would reclaim %llu bytes\n",
                ref.IndexPath().c_str(), fresh, replaced, removed, unchanged,
                static_cast<unsigned long long>(reclaim));
    return status;
}

}  // namespace

const std::vector<Command>& SyncCommands() {
    static const std::vector<Command> commands = {
        {"sync",
         "PKG [-C DIR] [--follow] [--order LIST] [-j N] PATH... [--files-from FILE]",
         "make a package hold exactly the given files, rewriting only what changed",
         "Files are found and named as by create. A file whose member is missing is added, one\n"
         "whose member has another size or other bytes (the member is inflated and compared)\n"
         "replaces it, and members that no file names any more are removed, before the adds;\n"
         "the blocks of unchanged members stay where they are. New and changed files are\n"
         "appended in name order; with --order LIST (a read order, as for create) those that\n"
         "LIST names come first, in LIST's order, and the others follow in name order. A name\n"
         "of LIST that no input holds is warned about once (the exit status stays 0). sync\n"
         "never compacts: the blocks given up become free spans, and the summary says how many\n"
         "bytes 'zkpack compact' would reclaim. The index is saved once, at the end, and\n"
         "replaces the old one in one step: a sync cut short leaves the package as it was. PKG\n"
         "must exist (zkpack create makes it). The exit status is 1 when a file changed or\n"
         "vanished while it was read, as for add. -j (--jobs) N compares the files with their\n"
         "members (each file read, its member inflated) and compresses the blocks of the files\n"
         "added on N workers, as for add.\n",
         {{"-C", true, "--directory"}, {"--follow", false}, {"--order", true}, kFilesFromOption,
          kJobsOption},
         1,
         -1,
         RunSync},
    };
    return commands;
}
