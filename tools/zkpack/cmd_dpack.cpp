// Data packs: dpack create, ls, cat, extract, verify.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "DataPackScan.h"
#include "DiskFiles.h"
#include "Extract.h"
#include "JsonWriter.h"
#include "MemberPattern.h"
#include "Damage.h"
#include "OrderedWork.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Results.h"
#include "SourceTree.h"
#include "ZkPackage.h"
#include "common/platform.h"

namespace {

// 4294967295 bytes is still accepted, as CollectPackSources refuses only what is larger. The later
// casts of file sizes to unsigned long rely on this limit: that type has at least 32 bits, so they
// lose nothing.
constexpr uint64_t kMaxDPackFileSize = 0xFFFFFFFF;  // sizes are 32-bit in the table

// A macro rather than a constant, because the help texts below join it to their neighbours as
// adjacent string literals.
#define ZKPACK_DPACK_NAME_NOTE "Names in a data pack are matched byte for byte (case counts).\n"

// The pack object is given back through its own Release, not through delete.
struct PackCloser {
    void operator()(IDataPack* pack) const {
        if (pack) pack->Release();
    }
};
using PackPtr = std::unique_ptr<IDataPack, PackCloser>;

// A data pack named on the command line: its directory and its file name.
struct PackRef {
    // The argument as given, used for messages and wherever zkpack opens the file itself. The pack
    // object is instead given name through SetName and directory on loading or saving.
    std::string path;
    std::string directory;  // empty for the current directory
    std::string name;
};

// Splits at the last slash: "out/a.pack" gives directory "out" and name "a.pack", and a plain
// "a.pack" leaves the directory empty. "out/" gives an empty name, which RunCreate refuses.
PackRef ParsePackRef(const std::string& argument) {
    PackRef ref{argument, "", argument};
    size_t slash = argument.find_last_of('/');
    if (slash != std::string::npos) {
        // For "/a.pack" the part before the slash is empty, which would mean the current
        // directory, so the root is named outright.
        ref.directory = slash == 0 ? "/" : argument.substr(0, slash);
        ref.name = argument.substr(slash + 1);
    }
    return ref;
}

// Returns null with the failure printed. The name is set here because LoadPack and SavePack are
// given only a directory.
PackPtr NewPack(const PackRef& ref) {
    PackPtr pack(DataPackCreate());
    if (!pack)
        Fail(ref.path, "cannot make a data pack object", ZKPRESULT_NOMEMORY);
    else
        pack->SetName(ref.name.c_str());
    return pack;
}

// Returns a loaded pack, or null with the failure printed, so callers only have to leave with a
// failure status.
PackPtr LoadPackOrFail(const PackRef& ref) {
    PackPtr pack = NewPack(ref);
    if (pack && !pack->LoadPack(ref.directory.c_str())) {
        // LoadPack says only that it failed, so the file is scanned for a reason. A file that
        // cannot be scanned, one scanned without damage and one with damage each get their own
        // message, the last being the first damage found.
        DataPackScan scan;
        std::string why = !ScanDataPack(ref.path, scan) ? "cannot open the data pack"
                          : scan.damage.empty()         ? "the library cannot load the data pack"
                                                        : scan.damage.front();
        Fail(ref.path, why, ZKPRESULT_OPENFAILED);
        pack.reset();
    }
    return pack;
}

// Whether each file's size is one its stream can back, by name (a name listed twice keeps its
// later record, as the library does), from the pack's records as zkpack reads them, so that
// sizes are checked before anything is allocated.
using BackedFiles = std::map<std::string, bool>;
BackedFiles BackedFilesOf(const PackRef& ref) {
    DataPackScan scan;
    BackedFiles backed;
    // The result is not looked at: a name that the scan did not deliver is missing from the map,
    // and LoadPackFile refuses such a file unless it is empty.
    ScanDataPack(ref.path, scan);
    for (const ScannedPackFile& file : scan.files)
        backed[file.name] = DFileClaimIsBacked(file.info, scan.head.dataSize);
    return backed;
}

// The named file of a loaded pack; NOTFOUND when it is not indexed, READFAILED when it does
// not inflate to its size or its stream could not hold that size.
int LoadPackFile(IDataPack& pack, const std::string& name, const BackedFiles& backed,
                 std::string& bytes) {
    IDataFileLoader* loader = pack.GetFileLoader();
    unsigned long size = 0;
    // The size comes from the library's index, while backed comes from zkpack's own scan. The two
    // are joined by the exact name.
    if (!loader->GetFileSize(name.c_str(), &size)) return ZKPRESULT_NOTFOUND;
    auto it = backed.find(name);
    // Must stay ahead of the assign below, so that a size the stream cannot back never leads to an
    // allocation. An empty file needs no stream and passes without an entry in backed.
    if (size > 0 && (it == backed.end() || !it->second)) return ZKPRESULT_READFAILED;
    // One byte more than the file, so the buffer is not empty even for an empty file. LoadFile is
    // told only size, and the resize drops the extra byte.
    bytes.assign(size + 1, '\0');
    if (!loader->LoadFile(name.c_str(), &bytes[0], size)) return ZKPRESULT_READFAILED;
    bytes.resize(size);
    return ZKPRESULT_OK;
}

// The files that create and add take from the command line and --files-from; kExitOk or
// the exit status of the failure, which is printed.
int CollectPackSources(const char* command, const Options& options, std::vector<SourceFile>& files) {
    std::vector<std::string> paths;
    // Operand 0 is the pack itself, so the paths start at 1.
    if (!CollectOperands(options, 1, paths)) return kExitFailure;
    if (paths.empty())
        return UsageError(std::string("zkpack dpack ") + command,
                          std::string("missing arguments (usage: zkpack dpack ") + command +
                              " PACK PATH... or --files-from FILE)");
    // Files are stored under their paths as given (case and all), found as create finds them.
    SourceOptions source;
    source.sayRoot = false;
    SourceCollector collector(source);
    // One path that cannot be collected ends the whole command, before the pack object has been
    // made or anything written.
    for (const std::string& path : paths)
        if (!collector.Add(path)) return kExitFailure;
    files = collector.Files();
    for (const SourceFile& file : files) {
        // The path is also the name in the pack, so its length is what counts, directories
        // included: 255 bytes pass if that is the limit's value, as the message says.
        if (file.path.size() > kMaxDPackNameLength)
            return Fail(file.path, "the name is longer than 255 bytes", ZKPRESULT_INVALIDARG);
        if (file.size > kMaxDPackFileSize)
            return Fail(file.path, "larger than a data pack file may be (4 GiB - 1 bytes)",
                        ZKPRESULT_INVALIDARG);
    }
    return kExitOk;
}

// Writes a new pack as ref through save (given the directory; the pack's name is then a
// temporary one beside ref), renamed over ref once complete. False with the failure printed.
bool SavePackAs(IDataPack& pack, const PackRef& ref, const std::function<bool(const char*)>& save) {
    // For "out/a.pack" the new pack is built as "out/a.pack.zkpack-part". Being in the same
    // directory, it can take the old file's place by a rename.
    PackRef building = ref;
    building.name += ".zkpack-part";
    if (!MakeParentDirectories(ref.path)) {
        Fail(ref.path, "cannot make the directories on the way to it", ZKPRESULT_WRITEFAILED);
        return false;
    }
    // save is given only the directory, so the temporary name has to reach the writer through the
    // pack object.
    pack.SetName(building.name.c_str());
    std::string target =
        building.directory.empty() ? building.name : building.directory + "/" + building.name;
    // The order of the two calls keeps an existing pack in place until the new one is complete:
    // when save fails, ReplaceFile is not called at all.
    bool saved = save(ref.directory.c_str()) && zkplat::ReplaceFile(target.c_str(), ref.path.c_str());
    // Done on success and failure alike, so the pack object does not keep the temporary name.
    pack.SetName(ref.name.c_str());
    if (saved) return true;
    // Clears away what a failed save, or a failed rename, may have left under the temporary name.
    zkplat::RemoveFile(target.c_str());
    Fail(ref.path, "cannot write the data pack", ZKPRESULT_WRITEFAILED);
    return false;
}

// Writes pack (its index and its queue) as ref through SavePack.
bool SavePackAs(IDataPack& pack, const PackRef& ref) {
    return SavePackAs(pack, ref, [&](const char* directory) { return pack.SavePack(directory); });
}

// One file of a pack saved on workers: its stream, or why there is none.
struct PackStream {
    // Starts as false, so a result that is not filled in counts as a failure. An empty file is
    // true with an empty stream and size 0.
    bool ok = false;
    std::string why;
    std::vector<unsigned char> stream;
    // The bytes of stream in use. stream itself keeps its full capacity after compressing, so its
    // own size() is not the length to write.
    unsigned long size = 0;
};

// Reads file whole and compresses it as a data pack stores it (nothing for an empty file).
void CompressPackFile(const SourceFile& file, PackStream& out) {
    std::string bytes;
    if (!ReadWholeFile(file.path, bytes)) {
        out.why = "cannot read it";
        return;
    }
    // SavePackOnWorkers has already put file.size in the list of sizes for the writer, so a stream
    // of any other length would not match its record.
    if (bytes.size() != file.size) {
        out.why = "it changed size as the pack was written";
        return;
    }
    if (bytes.empty()) {
        out.ok = true;
        return;
    }
    // size goes into the compressor as the room in the buffer and is passed on afterwards as the
    // length of the stream, so it must be set before the resize and the call.
    out.size = DataPackStreamCapacity(static_cast<unsigned long>(bytes.size()));
    out.stream.resize(out.size);
    int result = DataPackCompressFile(bytes.data(), static_cast<unsigned long>(bytes.size()), out.stream.data(), &out.size);
    out.ok = result == ZKPRESULT_OK;
    if (!out.ok) out.why = "cannot compress it (" + ResultName(result) + ")";
}

// What NextStream needs, passed through the writer's untyped context pointer. It owns nothing:
// both pointers lead to locals of SavePackOnWorkers, which are alive until DataPackSaveStreams
// returns.
struct StreamFeed {
    const std::vector<const SourceFile*>* files;
    OrderedWork<PackStream>* work;
};

// Called by DataPackSaveStreams for the stream at index, which counts in the sorted order that
// files and work share. The stream handed out is not copied but points into the result held by
// work. False means that there is no stream, after the file's own reason has been printed.
bool NextStream(void* context, unsigned long index, const void** stream, unsigned long* size) {
    StreamFeed& feed = *static_cast<StreamFeed*>(context);
    PackStream& done = feed.work->Take(index);
    if (!done.ok) {
        Fail((*feed.files)[index]->path, done.why, ZKPRESULT_COMPRESSFAILED);
        return false;
    }
    *stream = done.stream.data();
    *size = done.size;
    return true;
}

// Writes a new pack of files as ref, each file read and compressed on one of jobs workers
// and the streams handed in the pack's order to its writer (DataPackSaveStreams): the bytes
// SavePack writes, with at most jobs + 2 streams held at once.
bool SavePackOnWorkers(IDataPack& pack, const PackRef& ref, const std::vector<SourceFile>& files, unsigned jobs) {
    // order and names only point into files, so files must not change until the save is over.
    std::vector<const SourceFile*> order;
    for (const SourceFile& file : files) order.push_back(&file);
    // Ascending byte order of the paths, so "B" comes before "a". The order of the command line
    // must not show in the pack if it is to match what SavePack writes.
    std::sort(order.begin(), order.end(),
              [](const SourceFile* a, const SourceFile* b) { return a->path < b->path; });
    std::vector<const char*> names;
    std::vector<unsigned long> sizes;
    for (const SourceFile* file : order) {
        // names, sizes and order run in parallel: entry i of each is the same file, and the
        // workers and NextStream use that same i.
        names.push_back(file->path.c_str());
        sizes.push_back(static_cast<unsigned long>(file->size));
    }
    // Goes through the same temporary file and rename as the save on one thread; only the writing
    // differs.
    return SavePackAs(pack, ref, [&](const char* directory) {
        OrderedWork<PackStream> work(order.size(), jobs, jobs + 2,
                                     [&](size_t i, PackStream& out) { CompressPackFile(*order[i], out); });
        StreamFeed feed{&order, &work};
        return DataPackSaveStreams(&pack, directory, static_cast<unsigned long>(order.size()), names.data(),
                                   sizes.data(), NextStream, &feed) == ZKPRESULT_OK;
    });
}

// Queues files for the next save under their own names, adding their sizes to bytes;
// replace first removes a file the pack already holds under that name. An exit status, or 0.
int QueueFiles(IDataPack& pack, const std::vector<SourceFile>& files, bool replace, uint64_t& bytes) {
    for (const SourceFile& file : files) {
        // GetFileSize with a null size serves as a test of whether the name is in the index.
        if (replace && pack.GetFileLoader()->GetFileSize(file.path.c_str(), nullptr))
            pack.RemoveFile(file.path.c_str());
        // The path is given twice, as the file to read and as the name to store it under.
        if (!pack.AddFile(file.path.c_str(), file.path.c_str()))
            return Fail(file.path, "cannot queue it (listed twice, or unreadable)",
                        ZKPRESULT_OPENFAILED);
        // Counts the size on disk before compression, for the summary line.
        bytes += file.size;
        if (Verbose()) std::printf("%s\n", file.path.c_str());
    }
    return 0;
}

int RunCreate(const Options& options) {
    PackRef ref = ParsePackRef(options.Args()[0]);
    // The check comes first, so that a path such as "out/" is refused before any source is
    // collected.
    if (ref.name.empty()) return Fail(ref.path, "not a data pack file name", ZKPRESULT_INVALIDARG);
    std::vector<SourceFile> files;
    if (int status = CollectPackSources("create", options, files)) return status;
    unsigned jobs = 1;
    if (int status = ParseJobs("dpack create", options, jobs)) return status;
    PackPtr pack = NewPack(ref);
    if (!pack) return kExitFailure;
    Progress progress("file", files.size(), 0);
    uint64_t bytes = 0;
    // The queue checks the files (names, repeats, each one opens) in both ways of saving.
    if (int status = QueueFiles(*pack, files, false, bytes)) return status;
    // With one job the pack object reads and compresses its own queue; with more, the workers do
    // it. Either way the failure has been printed by the time false comes back.
    if (!(jobs > 1 ? SavePackOnWorkers(*pack, ref, files, jobs) : SavePackAs(*pack, ref))) return kExitFailure;
    if (!Quiet()) std::printf("created %s: %s\n", ref.path.c_str(),
                progress.Summary(files.size(), bytes).c_str());
    return kExitOk;
}

// Files already in the pack under the same name are replaced: removed from the index, then
// queued, as the pack object allows.
int RunAdd(const Options& options) {
    PackRef ref = ParsePackRef(options.Args()[0]);
    std::vector<SourceFile> files;
    if (int status = CollectPackSources("add", options, files)) return status;
    // The pack has to load, so add does not start a new one where none exists.
    PackPtr pack = LoadPackOrFail(ref);
    if (!pack) return kExitFailure;
    Progress progress("file", files.size(), 0);
    uint64_t bytes = 0;
    if (int status = QueueFiles(*pack, files, true, bytes)) return status;
    // Goes through SavePack rather than the workers, because the files already in the pack's index
    // have to be written along with the queued ones.
    if (!SavePackAs(*pack, ref)) return kExitFailure;
    if (!Quiet())
        std::printf("added to %s: %s\n", ref.path.c_str(), progress.Summary(files.size(), bytes).c_str());
    return kExitOk;
}

// The pack is written anew without the removed files.
int RunRemove(const Options& options) {
    std::vector<std::string> operands;
    if (!CollectOperands(options, 1, operands)) return kExitFailure;
    // Tested after CollectOperands, so names that come from --files-from count as well.
    if (operands.empty())
        return UsageError("zkpack dpack rm",
                          "missing arguments (usage: zkpack dpack rm PACK NAME... or --files-from FILE)");
    PackRef ref = ParsePackRef(options.Args()[0]);
    PackPtr pack = LoadPackOrFail(ref);
    if (!pack) return kExitFailure;
    MemberSelection selection(operands, false);
    // The names are gathered before anything is removed, since RemoveFile changes the index that
    // this loop walks by number.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
        std::string name = pack->GetFileName(static_cast<int>(i));
        if (selection.Selects(name)) names.push_back(name);
    }
    for (const std::string& name : names) {
        pack->RemoveFile(name.c_str());
        if (Verbose()) std::printf("%s\n", name.c_str());
    }
    // A name that matched nothing affects the exit status, but the files that did match are still
    // removed and the pack saved.
    int status = ReportUnmatched(ref.path, selection, "remove", kExitOk);
    // When nothing matched, the pack is left alone instead of being written anew with the same
    // files.
    if (!names.empty() && !SavePackAs(*pack, ref)) return kExitFailure;
    if (!Quiet())
        std::printf("removed %s from %s\n", Progress::Count(names.size(), "file").c_str(),
                    ref.path.c_str());
    return status;
}

int RunList(const Options& options) {
    PackRef ref = ParsePackRef(options.Args()[0]);
    PackPtr pack = LoadPackOrFail(ref);
    if (!pack) return kExitFailure;
    MemberSelection selection(options.ArgsFrom(1), false);
    // The packed sizes and offsets are taken from zkpack's own scan, and the loaded pack gives the
    // names and their order. The later of two records with one name overwrites the earlier.
    std::map<std::string, DFileInfo> records;
    DataPackScan scan;
    ScanDataPack(ref.path, scan);
    for (const ScannedPackFile& file : scan.files) records[file.name] = file.info;
    // Null means plain text; the loop and the closing part below test this pointer rather than the
    // option.
    std::unique_ptr<JsonWriter> json;
    // Tested before --long, here and in the loop, so JSON wins if both are given.
    if (options.Has("--json")) {
        json.reset(new JsonWriter);
        json->BeginObject().Field("pack", ref.path).Key("files").BeginArray();
    } else if (options.Has("--long")) {
        std::printf("%12s %12s %12s  %s\n", "size", "packed", "offset", "name");
    }
    size_t listed = 0;
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
        const std::string name = pack->GetFileName(static_cast<int>(i));
        if (!selection.Selects(name)) continue;
        ++listed;
        // operator[] adds a value-initialised record if the scan has none of this name, so the
        // lookup cannot fail.
        const DFileInfo& info = records[name];
        if (json)
            json->BeginObject()
                .Field("name", name)
                .Field("size", info.size)
                .Field("packed", info.packedSize)
                .Field("offset", info.offset)
                .EndObject();
        else if (options.Has("--long"))
            std::printf("%12u %12u %12u  %s\n", info.size, info.packedSize, info.offset, name.c_str());
        else
            std::printf("%s\n", name.c_str());
    }
    if (json) json->EndArray().Field("count", listed).EndObject();
    // Patterns that matched nothing are reported after the listing, so the files that were found
    // are still shown.
    return ReportUnmatched(ref.path, selection, "list", kExitOk);
}

// Each operand's files in turn, in the pack's order.
int RunCat(const Options& options) {
    PackRef ref = ParsePackRef(options.Args()[0]);
    PackPtr pack = LoadPackOrFail(ref);
    if (!pack) return kExitFailure;
    // Scanned once for the whole command, not once for each file.
    const BackedFiles backed = BackedFilesOf(ref);
    int status = kExitOk;
    for (const std::string& operand : options.ArgsFrom(1)) {
        // A selection for each operand keeps the output in the order of the command line. A file
        // that two operands match is therefore written twice.
        MemberSelection selection({operand}, false);
        for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
            const std::string name = pack->GetFileName(static_cast<int>(i));
            if (!selection.Selects(name)) continue;
            std::string bytes;
            int result = LoadPackFile(*pack, name, backed, bytes);
            if (result != ZKPRESULT_OK) {
                status = Fail(ref.path, "cannot read " + name, result);
                // An unreadable file costs the exit status, but the files after it are still
                // written.
                continue;
            }
            // A failed write ends the command at once, as the remaining files would go to the same
            // output.
            if (!WriteToStdout(bytes.data(), bytes.size()))
                return Fail("standard output", "cannot write " + name, ZKPRESULT_WRITEFAILED);
        }
        // status goes in as well as out, so the report for one operand takes account of failures
        // met before it.
        status = ReportUnmatched(ref.path, selection, "read", status);
    }
    return status;
}

int RunExtract(const Options& options) {
    std::vector<std::string> operands;
    if (!CollectOperands(options, 1, operands)) return kExitFailure;
    PackRef ref = ParsePackRef(options.Args()[0]);
    PackPtr pack = LoadPackOrFail(ref);
    if (!pack) return kExitFailure;
    MemberSelection selection(operands, false);
    // No operands normally means every file. An empty --files-from list also gives no operands,
    // and without this flag it would extract the whole pack instead of nothing.
    bool none = operands.empty() && options.Has(kFilesFromOption.name);  // an empty list
    std::vector<std::string> names;
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
        std::string name = pack->GetFileName(static_cast<int>(i));
        if (!none && selection.Selects(name)) names.push_back(name);
    }
    const BackedFiles backed = BackedFilesOf(ref);
    // ExtractFiles is given the names and asks for the bytes through the function below, which
    // checks each size against backed before loading. Without -C the files go below the current
    // directory.
    int status = ExtractFiles(ref.path, names, options.Has("-C") ? options.Value("-C") : ".",
                              [&](const std::string& name, std::string& bytes) {
                                  return LoadPackFile(*pack, name, backed, bytes);
                              });
    return ReportUnmatched(ref.path, selection, "read", status);
}

// Adds to damage what is wrong with each record, going from the cheap checks to inflating the
// stream. A failed check of the range, the reading or the size ends that record, because the later
// checks depend on it; the other records are still checked.
void CheckRecords(const PackRef& ref, const DataPackScan& scan, Damage& damage) {
    std::set<std::string> names;
    // May come back null. Each non-empty record inside the data area is then reported as
    // unreadable by the test of file below.
    std::unique_ptr<zkplat::ReadOnlyFile> file = zkplat::OpenReadOnly(ref.path.c_str());
    for (const ScannedPackFile& record : scan.files) {
        const DFileInfo& info = record.info;
        std::string label = "file " + record.name;
        // A repeat does not end the record's checks: its stream is looked at like the others.
        if (!names.insert(record.name).second)
            damage.Add(ref.path, label + ": listed twice (the later record wins)",
                       ZKPRESULT_OPENFAILED);
        // An empty file has no stream, so its record must have packed size and offset 0, and there
        // is nothing left to read.
        if (info.size == 0) {
            if (info.packedSize != 0 || info.offset != 0)
                damage.Add(ref.path, label + ": empty, yet its record gives a stream",
                           ZKPRESULT_READFAILED);
            continue;
        }
        // Added in 64 bits: offset 4294967295 with 10 packed bytes ends at 4294967305, where a
        // 32-bit sum would wrap to 9 and pass. A stream that ends exactly at dataSize is inside.
        if (static_cast<uint64_t>(info.offset) + info.packedSize > scan.head.dataSize) {
            damage.Add(ref.path,
                       label + ": bytes " + std::to_string(info.offset) + " to " +
                           std::to_string(static_cast<uint64_t>(info.offset) + info.packedSize) +
                           " lie outside the data area's " + std::to_string(scan.head.dataSize) +
                           " bytes",
                       ZKPRESULT_READFAILED);
            continue;
        }
        std::string stream;
        // Offsets count from the start of the data area, not of the file, so dataStart is added.
        if (!file || !ReadAt(*file, scan.dataStart + info.offset, info.packedSize, stream)) {
            damage.Add(ref.path, label + ": its stream cannot be read", ZKPRESULT_READFAILED);
            continue;
        }
        // Comes before CheckStream, so a size the stored bytes cannot reach is reported without
        // inflating anything.
        if (!DFileClaimIsBacked(info, scan.head.dataSize)) {
            damage.Add(ref.path,
                       label + ": its size of " + std::to_string(info.size) + " bytes is more than its " +
                           std::to_string(info.packedSize) + " stored bytes can inflate to",
                       ZKPRESULT_READFAILED);
            continue;
        }
        std::string problem = CheckStream(stream, info.size, info.size + 1);
        if (!problem.empty())
            damage.Add(ref.path, label + ": " + problem, ZKPRESULT_COMPRESSFAILED);
    }
}

// Checks in two stages: first the file as zkpack scans it, then, only if that found nothing, the
// same pack through the library. A damaged pack thus gets the precise messages of the first stage
// and is not handed to the library.
int RunVerify(const Options& options) {
    PackRef ref = ParsePackRef(options.Args()[0]);
    DataPackScan scan;
    if (!ScanDataPack(ref.path, scan))
        return Fail(ref.path, "cannot open the data pack", ZKPRESULT_OPENFAILED);
    Damage damage;
    for (const std::string& found : scan.damage) damage.Add(ref.path, found, ZKPRESULT_OPENFAILED);
    // The records are followed into the data area only when the scan was complete; otherwise its
    // own damage is what gets reported.
    if (scan.complete) CheckRecords(ref, scan, damage);
    if (damage.Empty()) {
        PackPtr pack = NewPack(ref);
        if (pack && !pack->LoadPack(ref.directory.c_str()))
            damage.Add(ref.path, "the library does not load the data pack", ZKPRESULT_OPENFAILED);
        const BackedFiles backed = BackedFilesOf(ref);
        // Stops at the first file the library cannot read, unlike the first stage, which goes on
        // to the next record. A failed LoadPack has already added damage, so the loop then does
        // not start.
        for (uint32_t i = 0; pack && damage.Empty() && i < pack->GetFileCount(); ++i) {
            std::string name = pack->GetFileName(static_cast<int>(i)), bytes;
            int result = LoadPackFile(*pack, name, backed, bytes);
            if (result != ZKPRESULT_OK)
                damage.Add(ref.path, "the library cannot read " + name, result);
        }
    }
    if (!damage.Empty()) {
        std::printf("%s: %zu fault%s\n", ref.path.c_str(), damage.Count(),
                    damage.Count() == 1 ? "" : "s");
        return kExitFailure;
    }
    if (!Quiet()) std::printf("%s: OK, %s, %u bytes of streams\n", ref.path.c_str(),
                Progress::Count(scan.files.size(), "file").c_str(), scan.head.dataSize);
    return kExitOk;
}

}  // namespace

// The runners read Args()[0] without a check, so the first count of each entry must be at least 1;
// -1 as the second sets no upper limit. create, add and rm ask for the pack alone, since the rest
// may come from --files-from, and they report a missing list themselves. cat has no such option
// and asks for 2.
const std::vector<Command>& DataPackCommands() {
    static const std::vector<Command> commands = {
        {"create",
         "PACK [-j N] PATH... [--files-from FILE]",
         "write a data pack of files and directory trees",
         "Each file is stored under its path as given (names are case-sensitive; the pak\n"
         "system looks files up in lower case with '/' separators). An existing pack is\n"
         "replaced only when the new one is complete. --files-from (-T) FILE reads more paths\n"
         "from FILE, one a line ('-': standard input). -j (--jobs) N reads and compresses the\n"
         "files on N workers (default: the processors zkpack may run on; -j 1 saves on one\n"
         "thread): the pack's bytes are the same for every N. Each worker holds one file and\n"
         "its stream, and at most N + 2 streams wait to be written, so memory grows with the\n"
         "largest files, not with the pack.\n",
         {kFilesFromOption, kJobsOption},
         1,
         -1,
         RunCreate},
        {"add",
         "PACK PATH... [--files-from FILE]",
         "add files and trees to a data pack (same names are replaced)",
         "The pack is written anew (every file inflated and compressed again) and replaces\n"
         "the old one only when complete.\n",
         {kFilesFromOption},
         1,
         -1,
         RunAdd},
        {"rm",
         "PACK NAME... [--files-from FILE]",
         "remove files from a data pack",
         "The pack is written anew without them and replaces the old one only when complete.\n"
         ZKPACK_DPACK_NAME_NOTE ZKPACK_PATTERN_HELP,
         {kFilesFromOption},
         1,
         -1,
         RunRemove},
        {"ls",
         "PACK [NAME...] [--long | --json]",
         "list the files (--long: size, packed size, offset)",
         ZKPACK_DPACK_NAME_NOTE ZKPACK_PATTERN_HELP
         "--json: {\"pack\", \"files\": [{\"name\", \"size\", \"packed\", \"offset\"}], \"count\"}.\n",
         {{"--long", false, "-l"}, {"--json", false}},
         1,
         -1,
         RunList},
        {"cat",
         "PACK NAME...",
         "write files of the pack to standard output",
         ZKPACK_DPACK_NAME_NOTE ZKPACK_PATTERN_HELP,
         {},
         2,
         -1,
         RunCat},
        {"extract",
         "PACK [NAME...] [-C DIR] [--files-from FILE]",
         "write files (all by default) below DIR",
         "Each file is written through a temporary directory inside DIR and appears only when\n"
         "complete. Files whose names would land outside DIR, or below a symbolic link inside\n"
         "it, are refused. DIR may not be '-' (write ./- for a directory of that name).\n"
         ZKPACK_DPACK_NAME_NOTE ZKPACK_PATTERN_HELP,
         {{"-C", true, "--directory"}, kFilesFromOption},
         1,
         -1,
         RunExtract},
        {"verify",
         "PACK",
         "check the head, the table and every stream",
         "Checks that the file is as long as its head and table say, that every stream lies\n"
         "inside the data area and inflates to its file's size, then reads every file through\n"
         "the library. Prints each fault; exit status 1 on any.\n",
         {},
         1,
         1,
         RunVerify},
    };
    return commands;
}
