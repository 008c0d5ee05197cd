// Building and reading packages: create, add, rm, ls, cat, extract, compact.
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientView.h"
#include "Command.h"
#include "DiskFiles.h"
#include "Extract.h"
#include "OutputFile.h"
#include "PackageRef.h"
#include "PackageScan.h"
#include "Progress.h"
#include "Results.h"
#include "SourceTree.h"
#include "common/paths.h"
#include "common/platform.h"
#include "package/PackageFormat.h"

namespace {

using PackagePtr = std::unique_ptr<IZkPackage, PackageCloser>;

// The package and the files that create and add take from the command line (-C, --follow),
// in member name order. The package's own files are never taken.
bool ParseAddArguments(const Options& options, PackageRef& ref, std::vector<SourceFile>& files,
                       uint64_t& bytes) {
    if (!ParsePackageRef(options.Args()[0], ref)) return false;
    SourceOptions source;
    source.directory = options.Value("-C");
    source.follow = options.Has("--follow");
    zkplat::FileStatus status;
    if (options.Has("-C") &&
        (source.directory.empty() || !zkplat::StatPath(source.directory.c_str(), true, &status) ||
         status.kind != zkplat::FileKind::kDirectory)) {
        Fail(source.directory, "no such directory (-C)", ZKPRESULT_OPENFAILED);
        return false;
    }
    SourceCollector collector(source);
    collector.Exclude(ref.IndexPath());
    collector.Exclude(ref.DataPath());
    for (const std::string& path : options.ArgsFrom(1))
        if (!collector.Add(path)) return false;
    files = collector.Files();
    bytes = 0;
    for (const SourceFile& file : files) {
        // Sizes are 32-bit in the index: the file would be stored cut.
        if (file.size > kMaxMemberSize) {
            Fail(file.path,
                 std::to_string(file.size) + " bytes, more than a member can hold (" +
                     std::to_string(kMaxMemberSize) + " bytes, 4 GiB - 1); nothing added",
                 ZKPRESULT_COMPRESSFAILED);
            return false;
        }
        bytes += file.size;
    }
    return true;
}

// Whether an add of size bytes to a data file of length bytes may have met the limit of
// what block offsets address: its blocks, stored, can be a little larger than the file.
bool MayPassDataLimit(int64_t length, uint64_t size) {
    uint64_t blocks = (size + kBlockSize - 1) / kBlockSize;
    uint64_t worst = size + size / 256 + 64 * blocks;
    return length >= 0 && static_cast<uint64_t>(length) + worst > kMaxDataFileSize;
}

struct AddOutcome {
    bool completed = false;  // every file was added or skipped with a warning
    bool warned = false;     // a file changed or vanished while it was read (exit 1)
};

// Adds the files one by one, so the progress display can follow them. A file that changes
// while it is read (its size, modification or change time differ after) is warned about
// and, when the add failed because of it, left out; one that is gone is skipped. Any other
// failure ends the adding (printed).
AddOutcome AddFiles(IZkPackage& package, const std::vector<SourceFile>& files,
                    uint64_t totalBytes, const std::string& dataPath,
                    const std::string& packageName, const char* verb) {
    AddOutcome outcome;
    Progress progress("file", files.size(), totalBytes);
    uint64_t done = 0;
    size_t added = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const SourceFile& file = files[i];
        progress.Update(i, done, file.path);
        zkplat::FileStatus before, after;
        if (!zkplat::StatPath(file.path.c_str(), true, &before) ||
            before.kind != zkplat::FileKind::kRegular) {
            progress.Finish();
            Warn(file.path, "file removed before we read it; not added");
            outcome.warned = true;
            continue;
        }
        int64_t length = FileLength(dataPath);
        errno = 0;
        int result = ZkPackageAddFileAs(&package, file.path.c_str(), file.name.c_str());
        int error = errno;
        // A file renamed into its place meanwhile is another file, whatever its times.
        bool same = zkplat::StatPath(file.path.c_str(), true, &after) && after.size == before.size &&
                    after.modified == before.modified && after.changed == before.changed &&
                    after.device == before.device && after.inode == before.inode;
        if (!same) {
            progress.Finish();
            Warn(file.path, result == ZKPRESULT_OK ? "file changed as we read it"
                                                   : "file changed as we read it; not added");
            outcome.warned = true;
        } else if (result != ZKPRESULT_OK) {
            progress.Finish();
            std::string what = "cannot add it to " + packageName;
            if (result == ZKPRESULT_COMPRESSFAILED && error != ENOSPC &&
                MayPassDataLimit(length, before.size))
                what += ": the data file would pass " + std::to_string(kMaxDataFileSize) +
                        " bytes (2 GiB - 1), the most block offsets can address (it holds " +
                        std::to_string(length) + ")";
            else if (result == ZKPRESULT_COMPRESSFAILED || result == ZKPRESULT_OPENFAILED)
                what = WithReason(what, error);
            Fail(file.path, what, result);
            return outcome;
        }
        if (result == ZKPRESULT_OK) {
            done += before.size;
            ++added;
        }
    }
    progress.Finish();
    std::printf("%s %s: %s\n", verb, packageName.c_str(), progress.Summary(added, done).c_str());
    outcome.completed = true;
    return outcome;
}

// A new package is built under a temporary name and takes the place of an existing one
// only when it is complete, so a failed create leaves no package that looks finished.
int RunCreate(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    if (!ParseAddArguments(options, ref, files, bytes)) return kExitFailure;

    PackageRef building = ref;
    building.name += "~new";
    MakeParentDirectories(building.DataPath());
    PackagePtr package(OpenPackageObject(building, 1, true, &ref));
    if (!package) return kExitFailure;
    AddOutcome outcome =
        AddFiles(*package, files, bytes, building.DataPath(), ref.IndexPath(), "created");
    bool added = outcome.completed;
    errno = 0;
    int saved = added ? package->SaveIndex() : ZKPRESULT_OK;
    package.reset();
    if (added && saved == ZKPRESULT_OK &&
        zkplat::ReplaceFile(building.DataPath().c_str(), ref.DataPath().c_str()) &&
        zkplat::ReplaceFile(building.IndexPath().c_str(), ref.IndexPath().c_str()))
        return outcome.warned ? kExitFailure : kExitOk;
    int error = errno;
    zkplat::RemoveFile(building.DataPath().c_str());
    zkplat::RemoveFile(building.IndexPath().c_str());
    if (added)
        return Fail(ref.IndexPath(), WithReason("cannot write the package", error),
                    saved == ZKPRESULT_OK ? ZKPRESULT_WRITEFAILED : saved);
    return kExitFailure;
}

// Files added before a failure stay: the index is written at close either way, since a
// replaced member's old blocks are already given up.
int RunAdd(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    if (!ParseAddArguments(options, ref, files, bytes)) return kExitFailure;
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    AddOutcome outcome = AddFiles(*package, files, bytes, ref.DataPath(), ref.IndexPath(), "added to");
    errno = 0;
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK)
        return Fail(ref.IndexPath(), WithReason("cannot write the index", errno), saved);
    return outcome.completed && !outcome.warned ? kExitOk : kExitFailure;
}

int RunRemove(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    int status = kExitOk;
    size_t removed = 0;
    for (const std::string& name : options.ArgsFrom(1)) {
        int result = package->RemoveFile(name.c_str());
        if (result == ZKPRESULT_OK)
            ++removed;
        else
            status = Fail(ref.IndexPath(), "cannot remove " + name, result);
    }
    errno = 0;
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK)
        return Fail(ref.IndexPath(), WithReason("cannot write the index", errno), saved);
    std::printf("removed %s from %s; their blocks are free until compact\n",
                Progress::Count(removed, "member").c_str(), ref.IndexPath().c_str());
    return status;
}

int RunList(const Options& options) {
    if (options.Has("--view")) return RunViewList(options);
    if (options.Args().size() != 1)
        return UsageError("zkpack ls", std::string(options.Args().empty() ? "missing" : "too many") +
                                           " arguments (usage: zkpack ls PKG [--long], or ls --view)");
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    bool longForm = options.Has("--long");
    uint64_t size = 0, packed = 0;
    if (longForm) std::printf("%12s %12s %6s  %s\n", "size", "packed", "blocks", "name");
    for (const ScannedMember& member : scan.members) {
        if (longForm)
            std::printf("%12u %12u %6d  %s\n", member.unpackedSize, member.packedSize,
                        member.blockCount, member.name.c_str());
        else
            std::printf("%s\n", member.name.c_str());
        size += member.unpackedSize;
        packed += member.packedSize;
    }
    if (longForm)
        std::printf("%12llu %12llu %6s  %s\n", static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(packed), "",
                    Progress::Count(scan.members.size(), "member").c_str());
    return kExitOk;
}

// A member whose size its stored bytes cannot back (sizes from BackedSizes) is refused
// before memory for it is taken.
int LoadMember(IZkPackage& package, const std::string& name,
               const std::map<std::string, uint64_t>& backed, std::string& bytes) {
    unsigned long size = 0;
    if (!IsValidName(name.c_str())) return ZKPRESULT_INVALIDARG;
    if (!package.CheckFile(name.c_str(), &size)) return ZKPRESULT_NOTFOUND;
    char normal[kMaxPath] = {0};
    NormalizePath(normal, name.c_str());
    auto limit = backed.find(normal);
    if (size > 0 && (limit == backed.end() || size > limit->second)) return ZKPRESULT_READFAILED;
    bytes.assign(size + 1, '\0');  // never an empty buffer, which LoadFile refuses
    unsigned long capacity = size;
    int result = package.LoadFile(name.c_str(), &bytes[0], &capacity);
    bytes.resize(result == ZKPRESULT_OK ? capacity : 0);
    return result;
}

int RunCat(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    PackagePtr package(OpenPackageObject(ref, 0));
    if (!package) return kExitFailure;
    const std::string& name = options.Args()[1];
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    std::string bytes;
    int result = LoadMember(*package, name, BackedSizes(scan), bytes);
    if (result != ZKPRESULT_OK) return Fail(ref.IndexPath(), "cannot read " + name, result);
    if (!WriteToStdout(bytes.data(), bytes.size()))
        return Fail("standard output", "cannot write " + name, ZKPRESULT_WRITEFAILED);
    return kExitOk;
}

int RunExtract(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    std::vector<std::string> names = options.ArgsFrom(1);
    PackageScan scan;
    if (!ScanPackageOrFail(ref, scan)) return kExitFailure;
    if (names.empty())
        for (const ScannedMember& member : scan.members) names.push_back(member.name);
    const std::map<std::string, uint64_t> backed = BackedSizes(scan);
    PackagePtr package(OpenPackageObject(ref, 0));
    if (!package) return kExitFailure;
    return ExtractFiles(ref.IndexPath(), names, options.Has("-C") ? options.Value("-C") : ".",
                        [&](const std::string& name, std::string& bytes) {
                            return LoadMember(*package, name, backed, bytes);
                        });
}

int RunCompact(const Options& options) {
    PackageRef ref;
    if (!ParsePackageRef(options.Args()[0], ref)) return kExitFailure;
    int64_t before = FileLength(ref.DataPath());
    PackagePtr package(OpenPackageObject(ref, 1));
    if (!package) return kExitFailure;
    int members = package->GetFileCount();
    Progress progress("member", static_cast<uint64_t>(members), 0);
    char current[kMaxPath] = {0};
    unsigned long percent = 0;
    int copied = 0;
    int result;
    errno = 0;
    while ((result = package->CompactStep(&percent, current)) == ZKPRESULT_OK) {
        ++copied;
        progress.Update(static_cast<uint64_t>(copied), 0, current);
        errno = 0;
    }
    int error = errno;
    progress.Finish();
    if (result != ZKPRESULT_FINISHED)
        return Fail(ref.DataPath(),
                    WithReason(copied < members ? std::string("compaction stopped at ") + current
                                                : "cannot finish the compaction",
                               result == ZKPRESULT_WRITEFAILED || result == ZKPRESULT_OPENFAILED
                                   ? error
                                   : 0),
                    result);
    package.reset();
    int64_t after = FileLength(ref.DataPath());
    std::printf("compacted %s: %s, data file %lld -> %lld bytes\n", ref.IndexPath().c_str(),
                Progress::Count(static_cast<uint64_t>(members), "member").c_str(),
                static_cast<long long>(before), static_cast<long long>(after));
    return kExitOk;
}

#define ZKPACK_PACKAGE_NOTE                                                                  \
    "PKG is DIR/NAME, DIR/NAME.zpi or DIR/NAME.zpd; the package files are DIR/name.zpi and\n" \
    "DIR/name.zpd with the name in lower case.\n"
const char kPackageNote[] = ZKPACK_PACKAGE_NOTE;
#define ZKPACK_LIMITS_NOTE                                                                   \
    "Limits: a member holds at most 4294967295 bytes (4 GiB - 1; a larger file is refused\n"  \
    "before anything is added), its name at most 255 bytes, and the data file at most\n"      \
    "2147483647 bytes (2 GiB - 1) of compressed blocks, the most block offsets address.\n"
const std::vector<OptionDef> kAddOptions = {{"-C", true}, {"--follow", false}};

}  // namespace

const std::vector<Command>& PackageCommands() {
    static const std::vector<Command> commands = {
        {"create",
         "PKG [-C DIR] [--follow] PATH...",
         "create a package from files and directory trees",
         "Each file becomes a member named by its path as given, in lower case with '/'\n"
         "separators: a leading '/' (said once) and './' are dropped, and a path holding '..'\n"
         "is refused. With -C DIR the paths are found below DIR and named as given there\n"
         "(the package path stays relative to where zkpack runs). Members are added in\n"
         "ascending byte order of their names, so the same tree builds to the same bytes on\n"
         "every file system. Directories whose name begins with a dot are left out; FIFOs,\n"
         "sockets and devices are skipped with a warning, and so are symbolic links to\n"
         "directories unless --follow is given (which skips a directory met again below\n"
         "itself). A file that changes while it is read is warned about (\"file changed as\n"
         "we read it\"), one that vanishes is skipped, and the exit status is then 1; a file\n"
         "that shrank is left out. An existing package is replaced only when the new one is\n"
         "complete.\n"
         "\n" ZKPACK_LIMITS_NOTE,
         kAddOptions,
         2,
         -1,
         RunCreate},
        {"add",
         "PKG [-C DIR] [--follow] PATH...",
         "add files and trees to a package (same names are replaced)",
         "Files are found and named as by create. A failed add leaves the data file at its\n"
         "length before it.\n" ZKPACK_PACKAGE_NOTE "\n" ZKPACK_LIMITS_NOTE,
         kAddOptions,
         2,
         -1,
         RunAdd},
        {"rm",
         "PKG NAME...",
         "remove members; their blocks become free spans",
         "The data file keeps its size until 'zkpack compact'.\n",
         {},
         2,
         -1,
         RunRemove},
        {"ls",
         "PKG [--long] | --view [-R] [--dir1 D1] [--dir2 D2] [--open PKG]... [--game G] [DIR]",
         "list the members (--long: size, packed size, blocks), or the client's view",
         ZKPACK_PACKAGE_NOTE
         "\nWith --view: the directory DIR (default: the top) of the client's view, one line\n"
         "per name: the store that answers it (loose, package, pak), its length and its full\n"
         "name (directories end in '/'); -R lists everything below it too. Files of sibling\n"
         "archives are reached by name only and are not listed (see resolve).\n" ZKPACK_CLIENT_VIEW_HELP,
         {{"--long", false}, {"--view", false}, {"-R", false}, {"--dir1", true}, {"--dir2", true},
          {"--open", true}, {"--game", true}},
         0,
         1,
         RunList},
        {"cat", "PKG NAME", "write a member to standard output", kPackageNote, {}, 2, 2, RunCat},
        {"extract",
         "PKG [NAME...] [-C DIR]",
         "write members (all by default) below DIR",
         "Each file is written through a temporary directory inside DIR and appears only when\n"
         "complete. Members whose names would land outside DIR, or below a symbolic link\n"
         "inside it, are refused.\n",
         {{"-C", true}},
         1,
         -1,
         RunExtract},
        {"compact",
         "PKG",
         "rewrite the data file without free or dead space",
         kPackageNote,
         {},
         1,
         1,
         RunCompact},
    };
    return commands;
}
