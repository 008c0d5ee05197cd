// Building and reading packages: create, add, rm, ls, cat, extract, compact.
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
#include "PackageReplace.h"
#include "PackageScan.h"
#include "Progress.h"
#include "Results.h"
#include "SourceTree.h"
#include "common/paths.h"
#include "common/platform.h"

namespace {

using PackagePtr = std::unique_ptr<IZkPackage, PackageCloser>;

// The package and the files that create and add take from the command line.
bool ParseAddArguments(const Options& options, PackageRef& ref, std::vector<SourceFile>& files,
                       uint64_t& bytes) {
    if (!ParsePackageRef(options.Args()[0], ref)) return false;
    for (const std::string& path : options.ArgsFrom(1)) {
        std::string error;
        if (!CollectSourceFiles(path, files, error)) {
            Fail(path, error, ZKPRESULT_OPENFAILED);
            return false;
        }
    }
    bytes = 0;
    for (const SourceFile& file : files) bytes += file.size;
    return true;
}

// Adds the files one by one (each as AddPath would name it below its directory), so the
// progress display can follow them. False after the first failure, which is printed.
bool AddFiles(IZkPackage& package, const std::vector<SourceFile>& files, uint64_t totalBytes,
              const std::string& packageName, const char* verb) {
    Progress progress("file", files.size(), totalBytes);
    uint64_t done = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        progress.Update(i, done, files[i].path);
        int result = package.AddPath(files[i].path.c_str());
        if (result != ZKPRESULT_OK) {
            progress.Finish();
            Fail(files[i].path, "cannot add it to " + packageName, result);
            return false;
        }
        done += files[i].size;
    }
    progress.Finish();
    std::printf("%s %s: %s\n", verb, packageName.c_str(),
                progress.Summary(files.size(), done).c_str());
    return true;
}

// The new package is built beside the target and takes its place only when complete
// (CreatePackageReplacing), so a failed create leaves no package that looks finished.
int RunCreate(const Options& options) {
    PackageRef ref;
    std::vector<SourceFile> files;
    uint64_t bytes = 0;
    if (!ParseAddArguments(options, ref, files, bytes)) return kExitFailure;
    UseBaseDirectory(ref.directory);
    int result = ZKPRESULT_OK;
    switch (CreatePackageReplacing(
        ref,
        [&](IZkPackage& package) {
            return AddFiles(package, files, bytes, ref.IndexPath(), "created");
        },
        &result)) {
    case CreateFailure::kNone:
        return kExitOk;
    case CreateFailure::kBegin:
        return Fail(ref.DataPath(), "cannot create the package", result);
    case CreateFailure::kFill:
        return kExitFailure;
    case CreateFailure::kWrite:
        break;
    }
    return Fail(ref.IndexPath(), "cannot write the package", result);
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
    bool added = AddFiles(*package, files, bytes, ref.IndexPath(), "added to");
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK) return Fail(ref.IndexPath(), "cannot write the index", saved);
    return added ? kExitOk : kExitFailure;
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
    int saved = package->SaveIndex();
    if (saved != ZKPRESULT_OK) return Fail(ref.IndexPath(), "cannot write the index", saved);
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
    while ((result = package->CompactStep(&percent, current)) == ZKPRESULT_OK) {
        ++copied;
        progress.Update(static_cast<uint64_t>(copied), 0, current);
    }
    progress.Finish();
    if (result != ZKPRESULT_FINISHED)
        return Fail(ref.DataPath(),
                    copied < members ? std::string("compaction stopped at ") + current
                                     : "cannot finish the compaction",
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

}  // namespace

const std::vector<Command>& PackageCommands() {
    static const std::vector<Command> commands = {
        {"create",
         "PKG PATH...",
         "create a package from files and directory trees",
         "Each file becomes a member named by its path as given, in lower case with '/'\n"
         "separators (run zkpack from the directory that holds the tree). Directories whose\n"
         "name begins with a dot are left out. An existing package is replaced only when the\n"
         "new one is complete.\n",
         {},
         2,
         -1,
         RunCreate},
        {"add",
         "PKG PATH...",
         "add files and trees to a package (same names are replaced)",
         kPackageNote,
         {},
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
