// Building and reading packages: create, add, rm, ls, cat, extract, compact.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BlockPipeline.h"
#include "ClientView.h"
#include "Command.h"
#include "DiskFiles.h"
#include "Extract.h"
#include "JsonWriter.h"
#include "MemberBytes.h"
#include "MemberPattern.h"
#include "OutputFile.h"
#include "PackageAdd.h"
#include "PackageRef.h"
#include "PackageReplace.h"
#include "PackageScan.h"
#include "Progress.h"
#include "ReadOrder.h"
#include "Results.h"
#include "SourceTree.h"
#include "common/paths.h"
#include "common/platform.h"
#include "package/PackageFormat.h"

namespace {

using PackagePtr = std::unique_ptr<IZkPackage, PackageCloser>;

// The package and the files that create and add take from the command line (and from
// --files-from; below -C DIR, links to directories followed with --follow), in member name
// order, or those an --order list names first, in its order. The package's own files are
// never taken. kExitOk, or the exit status of the
// failure, which is printed.
int ParseAddArguments(const char* command, const Options& options, PackageRef& ref,
                      std::vector<SourceFile>& files, uint64_t& bytes) {
    // The steps run from cheap to costly, and none of them writes to a package: operands, package
    // name, -C, the order list, then the walk of the sources. Both callers open or create the
    // package only after this returns, so a failure here leaves an existing one untouched.
    std::vector<std::string> paths;
    // Operand 0 is the package, so the sources start at operand 1.
    if (!CollectOperands(options, 1, paths)) return kExitFailure;
    // The command table demands only PKG, because the paths may come from --files-from alone. The
    // case of no path from either place is therefore caught here.
    if (paths.empty())
        return UsageError(std::string("zkpack ") + command,
                          std::string("missing arguments (usage: zkpack ") + command +
                              " PKG PATH... or --files-from FILE)");
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    SourceOptions source;
    source.directory = options.Value("-C");
    source.follow = options.Has("--follow");
    zkplat::FileStatus status;
    // The option's presence is tested apart from its value: an explicit empty -C is an error,
    // while a missing -C leaves source.directory empty and passes.
    if (options.Has("-C") &&
        (source.directory.empty() || !zkplat::StatPath(source.directory.c_str(), true, &status) ||
         status.kind != zkplat::FileKind::kDirectory))
        return Fail(source.directory, "no such directory (-C)", ZKPRESULT_OPENFAILED);
    ReadOrder order;
    if (options.Has("--order") && !LoadReadOrder(options.Value("--order"), order)) return kExitFailure;
    SourceCollector collector(source);
    // Both package files are excluded before the first path is added, since the package may lie
    // inside the very tree that is being collected.
    collector.Exclude(ref.IndexPath());
    collector.Exclude(ref.DataPath());
    for (const std::string& path : paths)
        if (!collector.Add(path)) return kExitFailure;
    // The order of this vector is the order in which AddFiles stores the members, so it decides
    // the layout of new blocks in the data file. ApplyReadOrder has to come after the collection
    // is complete.
    files = collector.Files();
    if (options.Has("--order")) ApplyReadOrder(order, files);
    bytes = 0;
    // Every size is checked before the caller adds anything, so one file that is too large refuses
    // the whole run instead of leaving half of it done.
    for (const SourceFile& file : files) {
        // Sizes are 32-bit in the index: the file would be stored cut.
        if (file.size > kMaxMemberSize)
            return Fail(file.path,
                        std::to_string(file.size) + " bytes, more than a member can hold (" +
                            std::to_string(kMaxMemberSize) + " bytes, 4 GiB - 1); nothing added",
                        ZKPRESULT_COMPRESSFAILED);
        // This total is only the progress display's expectation. A file may change size before its
        // turn, so AddFiles counts what it stored from the size seen when the reading began.
        bytes += file.size;
    }
    return kExitOk;
}

// Whether an add of size bytes to a data file of length bytes may have met the limit of
// what block offsets address: its blocks, stored, can be a little larger than the file.
bool MayPassDataLimit(int64_t length, uint64_t size) {
    // The division rounds up, so a last partial block counts as a whole one: a file of 1 byte is 1
    // block, and an empty file is 0 blocks.
    uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
    // The allowance is 1/256 of the size plus 64 bytes a block. A file of 1 byte gives 1 + 0 + 64
    // = 65; one of 1000000 bytes gives 1003906 plus 64 for each block. It is an estimate for
    // choosing an error message, not a check that stops an add.
    uint64_t worst = size + size / 256 + 64 * blocks;
    // A negative length means the file's length is not known, and the answer is then false.
    // Without that test the cast would turn -1 into a huge number and blame the limit for any
    // failure. With 2147000000 bytes present, adding 1000000 gives at least 2148003906, which is
    // over 2147483647.
    return length >= 0 && static_cast<uint64_t>(length) + worst > kMaxDataFileSize;
}

// Files at least this long are added on a worker thread while the bar follows the data file.
constexpr uint64_t kFollowedFileSize = 8u << 20;

// The add of one file under its member name; error receives the system's reason for a
// failure (errno, 0 when none). The library tells nothing until the file is in, so while it
// works on a large file the bar moves by the bytes the data file has grown by (each block is
// written once compressed): never ahead of the work, behind it by what compression saves.
int AddFollowed(IZkPackage& package, const SourceFile& file, const std::string& dataPath,
                Progress& progress, uint64_t item, uint64_t done, int& error) {
    // errno is cleared before the call and copied right after it, on the thread that made the
    // call. It is a per-thread value, so reading it on the waiting thread would give an unrelated
    // number.
    auto add = [&package, &file, &error] {
        errno = 0;
        int result = ZkPackageAddFileAs(&package, file.path.c_str(), file.name.c_str());
        error = errno;
        return result;
    };
    // When no bar is drawn, or the file is under 8 MiB (8388608 bytes), the add runs on the
    // calling thread and the bar stays where AddFiles put it.
    if (!progress.Drawing() || file.size < kFollowedFileSize) return add();
    // Only this flag is shared while both threads run. result and error are plain variables: the
    // worker writes them before it sets the flag, and this thread reads them only after the join.
    std::atomic<bool> finished(false);
    int result = ZKPRESULT_OK;
    // The length is taken before the worker starts, so that the growth measured below belongs to
    // this file alone.
    int64_t start = FileLength(dataPath);
    // The worker holds references to locals of this function and to the caller's error, so it must
    // be joined before the function returns.
    std::thread worker([&] {
        result = add();  // errno is the worker's own
        finished = true;
    });
    while (!finished) {
        // The wait also bounds the delay at the end: a worker that finishes just after a check is
        // noticed up to about 50 ms later.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int64_t now = FileLength(dataPath);
        // The data file need not grow, for instance when blocks go into free spans, and the
        // comparison keeps the unsigned difference from wrapping. From a start of 1000, a length
        // of 5000 gives 4000, and a length of 1000 or less gives 0.
        uint64_t grown = now > start ? static_cast<uint64_t>(now - start) : 0;
        // Stored blocks can take a little more room than the file itself, so the growth is capped
        // at the file's size; the bar then never runs into the share of the next file.
        progress.Update(item, done + std::min(grown, file.size), file.path);
    }
    worker.join();
    return result;
}

// Both start false, so a return in the middle of AddFiles reports a failure without setting
// anything. The two are independent: a run can complete and still have warned, which keeps the
// package but gives exit status 1.
struct AddOutcome {
    bool completed = false;  // every file was added or skipped with a warning
    bool warned = false;     // a file changed or vanished while it was read (exit 1)
};

// One file's add as AddFiles sees it.
struct FileAdd {
    // AddFiles reads this first, then same, then result. When it is false the other fields say
    // nothing about the file.
    bool present = false;  // a regular file when its reading began (else nothing was tried)
    uint64_t size = 0;     // its size then
    int result = ZKPRESULT_OK;
    int error = 0;      // the system's reason for a failure (errno, 0 when none)
    bool same = false;  // it is the same file, unchanged, after its reading
};

// The device and inode catch a path that now names another file, even one of equal size and times.
// The change time catches a rewrite after which the modification time was set back.
bool SameFile(const zkplat::FileStatus& before, const zkplat::FileStatus& after) {
    return after.size == before.size && after.modified == before.modified &&
           after.changed == before.changed && after.device == before.device &&
           after.inode == before.inode;
}

// The add of file i by the library itself, which reads and compresses it on this thread.
FileAdd AddDirect(IZkPackage& package, const SourceFile& file, const std::string& dataPath,
                  Progress& progress, uint64_t item, uint64_t done) {
    FileAdd add;
    zkplat::FileStatus before, after;
    // The kind is looked at only when the status was obtained, since before is not filled
    // otherwise.
    add.present = zkplat::StatPath(file.path.c_str(), true, &before) &&
                  before.kind == zkplat::FileKind::kRegular;
    if (!add.present) return add;
    add.size = before.size;
    add.result = AddFollowed(package, file, dataPath, progress, item, done, add.error);
    // The second status is taken after the add, so a change at any point of the reading falls
    // between the two. A path that can no longer be queried counts as changed, not as an error of
    // its own.
    add.same = zkplat::StatPath(file.path.c_str(), true, &after) && SameFile(before, after);
    return add;
}

// The add of file i from the blocks the pipeline's workers read and compressed.
FileAdd AddPipelined(BlockPipeline& pipeline, const SourceFile& file, Progress& progress,
                     uint64_t item, uint64_t done) {
    FileAdd add;
    FileRead read;
    // item is the file's index in the vector the pipeline was built with, so both must refer to
    // the same list. The blocks arrive already compressed, and Store reports each through the
    // callback, which moves the bar.
    add.result = pipeline.Store(item, read, add.error, [&](int block) {
        // The block number is widened before it is multiplied, because the offset of a block in a
        // file near 4 GiB does not fit an int.
        progress.Update(item, done + static_cast<uint64_t>(block) * kBlockSize, file.path);
    });
    add.present = read.present;
    add.size = read.size;
    // read.after has a meaning only when afterKnown is set. An unknown status after the reading
    // counts as a change, just as in AddDirect.
    add.same = read.afterKnown && SameFile(read.before, read.after);
    return add;
}

// Adds the files one by one, so the progress display can follow them; with more than one
// job their blocks are compressed on that many workers and stored in the same order, to the
// same bytes. A file that changes while it is read (its size, modification or change time,
// or what the path names, differ after) is warned about and, when the add failed because of
// it, left out; one that is gone is skipped. Any other failure ends the adding (printed).
AddOutcome AddFiles(IZkPackage& package, const std::vector<SourceFile>& files,
                    uint64_t totalBytes, const std::string& packageName,
                    const std::string& dataPath, const char* verb, unsigned jobs) {
    AddOutcome outcome;
    Progress progress("file", files.size(), totalBytes);
    std::unique_ptr<BlockPipeline> pipeline;
    // One pipeline serves the whole list, which lets its workers read ahead into later files while
    // this thread stores the current one. With one job the pointer stays null, and that is what
    // selects AddDirect in the loop.
    if (jobs > 1) pipeline.reset(new BlockPipeline(package, files, jobs));
    // Only files that went in are counted, so after a skipped or left out file this stays below
    // totalBytes.
    uint64_t done = 0;
    size_t added = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const SourceFile& file = files[i];
        progress.Update(i, done, file.path);
        FileAdd add = pipeline ? AddPipelined(*pipeline, file, progress, i, done)
                               : AddDirect(package, file, dataPath, progress, i, done);
        // A file that was gone, or is no longer a regular file, had no add tried, so result and
        // same must not be judged for it. The loop goes on with the next file.
        if (!add.present) {
            progress.Finish();
            Warn(file.path, "file removed before we read it; not added");
            outcome.warned = true;
            continue;
        }
        int result = add.result;
        // The change is tested before the result, because a file that shrinks or is rewritten
        // during its add can make the add fail by itself; that is a warning, not the end of the
        // run. A changed file whose add succeeded goes on to be counted below.
        if (!add.same) {
            progress.Finish();
            Warn(file.path, result == ZKPRESULT_OK ? "file changed as we read it"
                                                   : "file changed as we read it; not added");
            outcome.warned = true;
        } else if (result != ZKPRESULT_OK) {
            progress.Finish();
            std::string what = "cannot add it to " + packageName;
            // A failed add leaves the data file at its length before it.
            int64_t length = FileLength(dataPath);
            // The library reports the limit and other write trouble with the same result code, so
            // the limit is named only when the sizes make it plausible and the system did not say
            // that the disk is full. Otherwise the system's reason, where there is one, is
            // attached.
            if (result == ZKPRESULT_COMPRESSFAILED && add.error != ENOSPC &&
                MayPassDataLimit(length, add.size))
                what += ": the data file would pass " + std::to_string(kMaxDataFileSize) +
                        " bytes (2 GiB - 1), the most block offsets can address (it holds " +
                        std::to_string(length) + ")";
            else if (result == ZKPRESULT_COMPRESSFAILED || result == ZKPRESULT_OPENFAILED)
                what = WithReason(what, add.error);
            Fail(file.path, what, result);
            // completed is still false here. That is how RunCreate and RunAdd learn of the
            // failure, which has already been printed, and no summary is given.
            return outcome;
        }
        // The size is the one seen when the reading began, not the one from the collection, so a
        // file that grew between the two is counted as it was read.
        if (result == ZKPRESULT_OK) {
            done += add.size;
            ++added;
            if (Verbose()) std::printf("%s\n", file.name.c_str());
        }
    }
    progress.Finish();
    if (!Quiet())
        std::printf("%s %s: %s\n", verb, packageName.c_str(), progress.Summary(added, done).c_str());
    // Reaching this point means that no unchanged file failed. Skipped files show only in warned.
    outcome.completed = true;
    return outcome;
}

// The new package is built beside the target and takes its place only when complete
// (CreatePackageReplacing), so a failed create leaves no package that looks finished.
int RunCreate(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    // The status doubles as the condition: kExitOk is zero, so the branch is taken only for a
    // failure, and the message is already out.
    if (int status = ParseAddArguments("create", options, ref, files, bytes)) return status;
    unsigned jobs = 1;
    if (int status = ParseJobs("create", options, jobs)) return status;
    UseBaseDirectory(ref.directory);
    AddOutcome outcome;
    int result = ZKPRESULT_OK, error = 0;
    // The callback gets the path of the data file being built, which is what the progress and the
    // limit check must measure; ref.DataPath() may still be the old package. Messages use the
    // target's name instead. Returning false from the callback gives up the new package.
    switch (CreatePackageReplacing(
        ref,
        [&](IZkPackage& package, const std::string& dataPath) {
            outcome = AddFiles(package, files, bytes, ref.IndexPath(), dataPath, "created", jobs);
            return outcome.completed;
        },
        &result, &error)) {
    case CreateFailure::kNone:
        // Warnings do not undo the replacement: the new package is in place and only the exit
        // status tells of them.
        return outcome.warned ? kExitFailure : kExitOk;
    case CreateFailure::kBegin:
        return Fail(ref.IndexPath(), WithReason("cannot create the package", error), result);
    case CreateFailure::kFill:
        // AddFiles has printed the reason, so a second message here would only repeat it.
        return kExitFailure;
    case CreateFailure::kWrite:
        break;
    }
    return Fail(ref.IndexPath(), WithReason("cannot write the package", error), result);
}

// Files added before a failure stay: the index is written at close either way, since a
// replaced member's old blocks are already given up.
int RunAdd(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    if (int status = ParseAddArguments("add", options, ref, files, bytes)) return status;
    unsigned jobs = 1;
    if (int status = ParseJobs("add", options, jobs)) return status;
    // The second argument is 1 in the commands that change a package (add, rm, compact) and 0 in
    // those that read it (cat, extract). The smart pointer closes the package on every return
    // below.
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    AddOutcome outcome = AddFiles(*package, files, bytes, ref.IndexPath(), ref.DataPath(), "added to", jobs);
    // errno is cleared so that a value left over from the adds is not given as the reason for a
    // failed index write.
    errno = 0;
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK)
        return Fail(ref.IndexPath(), WithReason("cannot write the index", errno), saved);
    // An index that was saved does not make the run a success: a failed add or a warning still
    // gives the failure status.
    return outcome.completed && !outcome.warned ? kExitOk : kExitFailure;
}

// The members are chosen from a scan taken before the first removal, so the loop does not walk a
// list that RemoveFile is changing. The removals are made on the open package object, and
// SaveIndex then writes them out together.
int RunRemove(const Options& options) {
    std::vector<std::string> operands;
    if (!CollectOperands(options, 1, operands)) return kExitFailure;
    // An empty selection stands for all members in ls and extract. Refusing it here keeps an empty
    // --files-from list from removing everything.
    if (operands.empty())
        return UsageError("zkpack rm", "missing arguments (usage: zkpack rm PKG NAME... or --files-from FILE)");
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    MemberSelection selection(operands, true);
    int status = kExitOk;
    size_t removed = 0;
    for (const ScannedMember& member : scan.members) {
        if (!selection.Selects(member.name)) continue;
        int result = package->RemoveFile(member.name.c_str());
        if (result == ZKPRESULT_OK) {
            ++removed;
            if (Verbose()) std::printf("%s\n", member.name.c_str());
        } else {
            // One failed removal does not stop the others. The failure is kept in status, and the
            // index is still saved with the removals that worked.
            status = Fail(ref.IndexPath(), "cannot remove " + member.name, result);
        }
    }
    // The status so far is passed through, so that names which matched nothing are reported
    // without losing an earlier failure.
    status = ReportUnmatched(ref.IndexPath(), selection, "remove", status);
    errno = 0;
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK)
        return Fail(ref.IndexPath(), WithReason("cannot write the index", errno), saved);
    if (!Quiet())
        std::printf("removed %s from %s; their blocks are free until compact\n",
                    Progress::Count(removed, "member").c_str(), ref.IndexPath().c_str());
    return status;
}

// With --view the operand is a directory of the view and may be absent, so that case branches off
// before any operand is taken as a package. This is also why the table allows ls no operands and
// the check for PKG is made here.
int RunList(const Options& options) {
    if (options.Has("--view")) return RunViewList(options);
    if (options.Args().empty())
        return UsageError("zkpack ls", "missing arguments (usage: zkpack ls PKG [NAME...], or ls --view)");
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    // With no names after PKG the selection takes every member.
    MemberSelection selection(options.ArgsFrom(1), true);
    // The pointers lead into scan.members, so scan must stay alive and unchanged until the listing
    // is printed.
    std::vector<const ScannedMember*> listed;
    for (const ScannedMember& member : scan.members)
        if (selection.Selects(member.name)) listed.push_back(&member);
    // The sums are 64-bit although each member's size is a 32-bit number: two members of 3 GiB
    // make 6 GiB, which would wrap.
    uint64_t size = 0, packed = 0;
    for (const ScannedMember* member : listed) size += member->unpackedSize, packed += member->packedSize;
    // --json is tested first, so it decides the form when --long is given as well.
    if (options.Has("--json")) {
        JsonWriter json;
        json.BeginObject().Field("package", ref.IndexPath()).Key("members").BeginArray();
        for (const ScannedMember* member : listed)
            json.BeginObject()
                .Field("name", member->name)
                .Field("size", member->unpackedSize)
                .Field("packed", member->packedSize)
                .Field("blocks", member->blockCount)
                .EndObject();
        json.EndArray().Field("count", listed.size()).Field("size", size).Field("packed", packed).EndObject();
    } else if (options.Has("--long")) {
        std::printf("%12s %12s %6s  %s\n", "size", "packed", "blocks", "name");
        for (const ScannedMember* member : listed)
            std::printf("%12u %12u %6d  %s\n", member->unpackedSize, member->packedSize,
                        member->blockCount, member->name.c_str());
        std::printf("%12llu %12llu %6s  %s\n", static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(packed), "",
                    Progress::Count(listed.size(), "member").c_str());
    } else {
        for (const ScannedMember* member : listed) std::printf("%s\n", member->name.c_str());
    }
    return ReportUnmatched(ref.IndexPath(), selection, "list", kExitOk);
}

// Each operand's members in turn, in index order.
int RunCat(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackagePtr package(OpenPackageObject(ref, 0));
    if (!package) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    // This is worked out once from the scan and shared by all the LoadMember calls below.
    const std::map<std::string, uint64_t> backed = BackedSizes(scan);
    int status = kExitOk;
    for (const std::string& operand : options.ArgsFrom(1)) {
        // A selection for each operand makes the output follow the order of the command line. A
        // member that two operands match is written twice; a single selection for all of them
        // would write it once, in index order.
        MemberSelection selection({operand}, true);
        for (const ScannedMember& member : scan.members) {
            if (!selection.Selects(member.name)) continue;
            std::string bytes;
            // The whole member is loaded before any of it is written, so one that cannot be read
            // puts no partial bytes on standard output. The remaining members are still tried.
            int result = LoadMember(*package, member.name, backed, bytes);
            if (result != ZKPRESULT_OK) {
                status = Fail(ref.IndexPath(), "cannot read " + member.name, result);
                continue;
            }
            // A failed write ends the command at once, unlike a failed read, since the later
            // members would go to the same output.
            if (!WriteToStdout(bytes.data(), bytes.size()))
                return Fail("standard output", "cannot write " + member.name, ZKPRESULT_WRITEFAILED);
        }
        status = ReportUnmatched(ref.IndexPath(), selection, "read", status);
    }
    return status;
}

int RunExtract(const Options& options) {
    std::vector<std::string> operands;
    if (!CollectOperands(options, 1, operands)) return kExitFailure;
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    MemberSelection selection(operands, true);
    std::vector<std::string> names;
    // No operands normally means all members. When they are missing because the --files-from list
    // was empty, nothing was asked for, so nothing is extracted.
    bool none = operands.empty() && options.Has(kFilesFromOption.name);  // an empty list
    for (const ScannedMember& member : scan.members)
        if (!none && selection.Selects(member.name)) names.push_back(member.name);
    const std::map<std::string, uint64_t> backed = BackedSizes(scan);
    PackagePtr package(OpenPackageObject(ref, 0));
    if (!package) return kExitFailure;
    // ExtractFiles gets only names and asks for each member's bytes through the callback, which
    // uses the package and the scan's data by reference; both outlive the call. Without -C the
    // files go below the current directory.
    int status = ExtractFiles(ref.IndexPath(), names, options.Has("-C") ? options.Value("-C") : ".",
                              [&](const std::string& name, std::string& bytes) {
                                  return LoadMember(*package, name, backed, bytes);
                              });
    return ReportUnmatched(ref.IndexPath(), selection, "read", status);
}

int RunCompact(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    // The length is read before the package is opened for writing, so the closing message compares
    // against the size the user started with.
    int64_t before = FileLength(ref.DataPath());
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    int members = package->GetFileCount();
    Progress progress("member", static_cast<uint64_t>(members), 0);
    // The buffer starts empty, so that a first step that fails without naming a member still
    // leaves a valid string for the message.
    char current[kMaxPath] = {0};
    unsigned long percent = 0;
    int copied = 0;
    int result;
    // errno is cleared here and again after each good step, because printing and the display may
    // set it. What is left after the loop then belongs to the step that ended it.
    errno = 0;
    // The members keep their order in the data file (a layout create --order chose, say).
    while ((result = ZkPackageCompactStepInDataOrder(package.get(), &percent, current)) == ZKPRESULT_OK) {
        ++copied;
        progress.Update(static_cast<uint64_t>(copied), 0, current);
        if (Verbose()) std::printf("%s\n", current);
        errno = 0;
    }
    // The value is saved before Finish, whose output could overwrite it.
    int error = errno;
    progress.Finish();
    // The loop ends on any result but ZKPRESULT_OK, and only ZKPRESULT_FINISHED means success. The
    // count tells where a failure fell: with 3 members, 2 copied means it stopped among them,
    // while 3 copied means that only the finishing failed. The system's reason is given just for
    // write and open failures.
    if (result != ZKPRESULT_FINISHED)
        return Fail(ref.DataPath(),
                    WithReason(copied < members ? std::string("compaction stopped at ") + current
                                                : "cannot finish the compaction",
                               result == ZKPRESULT_WRITEFAILED || result == ZKPRESULT_OPENFAILED
                                   ? error
                                   : 0),
                    result);
    package.reset();
    // The package has been closed by now, so this is the length of the data file as the command
    // leaves it.
    int64_t after = FileLength(ref.DataPath());
    if (!Quiet()) std::printf("compacted %s: %s, data file %lld -> %lld bytes\n", ref.IndexPath().c_str(),
                Progress::Count(static_cast<uint64_t>(members), "member").c_str(),
                static_cast<long long>(before), static_cast<long long>(after));
    return kExitOk;
}

// These notes are string literals that the compiler joins to their neighbours in the command
// table. Each must end in a newline, or the text after it would run on in the same line.
#define ZKPACK_PACKAGE_NOTE                                                                  \
    "PKG is DIR/NAME, DIR/NAME.zpi or DIR/NAME.zpd; the package files are DIR/name.zpi and\n" \
    "DIR/name.zpd with the name in lower case.\n"
#define ZKPACK_ORDER_HELP                                                                    \
    "--order LIST: the members that LIST names (one a line, as ZkFRecordReads and\n"         \
    "'mount --record' write them; compared normalised) are added first, in LIST's order,\n"  \
    "so that a game reading in that order reads the data file front to back; the others\n"   \
    "follow in name order. A name of LIST that no input holds is warned about once (the\n"   \
    "exit status stays 0). 'stat --order LIST' shows how well a package follows LIST.\n"

// The figures are plain text, not computed: a change to the read-ahead or the buffers of
// BlockPipeline has to be carried over by hand.
#define ZKPACK_JOBS_NOTE                                                                     \
    "-j (--jobs) N reads and compresses the files on N workers (default: the processors\n"  \
    "zkpack may run on), which read ahead of the writer; the blocks are stored in order, so\n" \
    "the package's bytes are the same for every N. Memory stays within about 4 MiB per\n"   \
    "worker and N + 2 blocks' worth of file bytes waiting to be stored.\n"
// The numbers are 2^32 - 1 and 2^31 - 1 written out. They must agree with kMaxMemberSize and
// kMaxDataFileSize, which the code above enforces and prints.
#define ZKPACK_LIMITS_NOTE                                                                   \
    "Limits: a member holds at most 4294967295 bytes (4 GiB - 1; a larger file is refused\n"  \
    "before anything is added), its name at most 255 bytes, and the data file at most\n"      \
    "2147483647 bytes (2 GiB - 1) of compressed blocks, the most block offsets address.\n"

}  // namespace

// The table is built at the first call and lives until the program ends, so references into it
// stay valid. The two numbers in each entry are the least and the most operands, with -1 for no
// upper limit; they are what allows the functions above to use Args()[0] without a check, except
// in ls, which allows none.
const std::vector<Command>& PackageCommands() {
    static const std::vector<Command> commands = {
        {"create",
         "PKG [-C DIR] [--follow] [--order LIST] [-j N] PATH... [--files-from FILE]",
         "create a package from files and directory trees",
         "Each file becomes a member named by its path as given, in lower case with '/'\n"
         "separators: a leading '/' (said once) and './' are dropped, and a path holding '..'\n"
         "is refused. With -C (--directory) DIR the paths are found below DIR and named as\n"
         "given there (the package path stays relative to where zkpack runs). Members are\n"
         "added in ascending byte order of their names, so the same tree builds to the same\n"
         "bytes on every file system. Directories whose name begins with a dot are left out;\n"
         "FIFOs, sockets and devices are skipped with a warning, and so are symbolic links to\n"
         "directories unless --follow is given (which skips a directory met again below\n"
         "itself). A file that changes while it is read is warned about (\"file changed as\n"
         "we read it\"), one that vanishes is skipped, and the exit status is then 1; a file\n"
         "that shrank is left out. An existing package is replaced only when the new one is\n"
         "complete. --files-from (-T) FILE reads more paths from FILE, one a line ('-':\n"
         "standard input).\n" ZKPACK_ORDER_HELP ZKPACK_JOBS_NOTE
         "\n" ZKPACK_LIMITS_NOTE,
         {{"-C", true, "--directory"}, {"--follow", false}, {"--order", true}, kFilesFromOption, kJobsOption},
         1,
         -1,
         RunCreate},
        {"add",
         "PKG [-C DIR] [--follow] [--order LIST] [-j N] PATH... [--files-from FILE]",
         "add files and trees to a package (same names are replaced)",
         "Files are found and named as by create. A failed add leaves the data file at its\n"
         "length before it.\n" ZKPACK_PACKAGE_NOTE
         "--files-from (-T) FILE reads more paths from FILE, one a line.\n" ZKPACK_ORDER_HELP
         "(Blocks that fit a free span that removed members left are stored there.)\n"
         ZKPACK_JOBS_NOTE
         "\n" ZKPACK_LIMITS_NOTE,
         {{"-C", true, "--directory"}, {"--follow", false}, {"--order", true}, kFilesFromOption, kJobsOption},
         1,
         -1,
         RunAdd},
        {"rm",
         "PKG NAME... [--files-from FILE]",
         "remove members; their blocks become free spans",
         "The data file keeps its size until 'zkpack compact'.\n" ZKPACK_PATTERN_HELP,
         {kFilesFromOption},
         1,
         -1,
         RunRemove},
        {"ls",
         "PKG [NAME...] [--long | --json] | --view [-R] [--dir1 D1] [--dir2 D2] [--open PKG]... "
         "[--game G] [DIR]",
         "list the members (--long: size, packed size, blocks), or the client's view",
         ZKPACK_PACKAGE_NOTE ZKPACK_PATTERN_HELP
         "--json: {\"package\", \"members\": [{\"name\", \"size\", \"packed\", \"blocks\"}],\n"
         "\"count\", \"size\", \"packed\"} (sizes in bytes).\n"
         "\nWith --view: the directory DIR (default: the top) of the client's view, one line\n"
         "per name: the store that answers it (loose, package, pak), its length and its full\n"
         "name (directories end in '/'); -R lists everything below it too. Files of sibling\n"
         "archives are reached by name only and are not listed (see resolve). --json:\n"
         "{\"directory\", \"entries\": [{\"name\", \"directory\", \"size\", \"store\"}]}, the\n"
         "full names, with -R everything below in the same list.\n" ZKPACK_CLIENT_VIEW_HELP,
         {{"--long", false, "-l"}, {"--json", false}, {"--view", false}, {"-R", false, "--recursive"},
          {"--dir1", true}, {"--dir2", true}, {"--open", true}, {"--game", true}},
         0,
         -1,
         RunList},
        {"cat",
         "PKG NAME...",
         "write members to standard output",
         ZKPACK_PACKAGE_NOTE ZKPACK_PATTERN_HELP "Each NAME's members are written in turn.\n",
         {},
         2,
         -1,
         RunCat},
        {"extract",
         "PKG [NAME...] [-C DIR] [--files-from FILE]",
         "write members (all by default) below DIR",
         "Each file is written through a temporary directory inside DIR and appears only when\n"
         "complete. Members whose names would land outside DIR, or below a symbolic link\n"
         "inside it, are refused. DIR may not be '-' (write ./- for a directory of that name).\n"
         ZKPACK_PATTERN_HELP,
         {{"-C", true, "--directory"}, kFilesFromOption},
         1,
         -1,
         RunExtract},
        {"compact",
         "PKG",
         "rewrite the data file without free or dead space",
         "The members keep their order in the data file: a layout that create --order or add\n"
         "--order chose stays, without the gaps between its members.\n" ZKPACK_PACKAGE_NOTE,
         {},
         1,
         1,
         RunCompact},
    };
    return commands;
}

// This gives code outside this file the same argument handling as create and add. The failure is
// already printed when a status other than kExitOk comes back, and the outputs are then not to be
// used.
int CollectAddFiles(const char* command, const Options& options, PackageRef& ref,
                    std::vector<SourceFile>& files, uint64_t& bytes, unsigned& jobs) {
    if (int status = ParseJobs(command, options, jobs)) return status;
    return ParseAddArguments(command, options, ref, files, bytes);
}

// True means that the run reached its end, possibly with warned set, so a caller has to look at
// both. False means that an add failed and was reported, with earlier files already in the
// package. Writing the index is left to the caller, as AddFiles does not save it.
bool AddSourceFiles(IZkPackage& package, const std::vector<SourceFile>& files, uint64_t bytes,
                    const std::string& packageName, const std::string& dataPath, const char* verb,
                    unsigned jobs, bool& warned) {
    AddOutcome outcome = AddFiles(package, files, bytes, packageName, dataPath, verb, jobs);
    warned = outcome.warned;
    return outcome.completed;
}
