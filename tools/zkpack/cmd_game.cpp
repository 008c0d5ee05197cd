// A game directory as the client sees it: paks (the pak table) and resolve (names looked
// up through the file API, with the store that answers).
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ClientView.h"
#include "Command.h"
#include "PackageRef.h"
#include "Results.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "common/platform.h"
#include "pak/CPakIndexDataForInternal.h"

namespace {

bool IsSiblingArchive(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), ::toupper);
    return tail == ".WDF" || tail == ".DNP";
}

struct IndexedPak {
    std::string name;
    uint32_t files;
};

// Every pak of the category index with the number of files it lists, read with the
// library's own index reader, in the order of the pak table (ascending pak-name hash).
std::vector<IndexedPak> ReadPakIndex(const std::string& game) {
    CPakIndexDataForInternal index;
    index.SetRootDir(game.c_str());
    std::vector<IndexedPak> paks;
    if (!index.Load("PXCategroy\\pak_index.dat")) return paks;
    std::vector<PakIndexInfo*> infos(index.GetPakCount());
    uint32_t largest = 0;
    infos.resize(index.GetPakInfos(infos.data(), static_cast<uint32_t>(infos.size()), largest));
    for (PakIndexInfo* info : infos)
        paks.push_back({index.GetPakName(info), index.GetPakFileCount(info)});
    return paks;
}

int RunPaks(const Options& options) {
    const std::string& game = options.Args()[0];
    bool listRead = false;
    if (!SetUpPaks(game, listRead)) return kExitFailure;
    std::vector<IndexedPak> indexed = ReadPakIndex(game);
    int count = GetPakCount();
    std::printf("%4s  %-24s %-6s %6s %6s  %s\n", "pak", "name", "ready", "listed", "loaded",
                "path");
    int ready = 0, failed = 0;
    for (int i = 0; i < count; ++i) {
        bool isReady = GetPakIsReady(i);
        bool known = static_cast<size_t>(i) < indexed.size();
        std::string name = known ? indexed[i].name : GetPakName(i);
        std::string listed = known ? std::to_string(indexed[i].files) : "-";
        std::string path = GetPakPath(i);  // composed with '\\', shown with '/'
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string state = isReady ? "yes" : "no";
        std::string loaded = "-";
        if (isReady) {
            LoadPakImmediate(i);  // the pack's own file count is known once it is loaded
            ++ready;
            if (PakPackManagerGet()->GetPakState(GetPakName(i)) == 1) {
                loaded = std::to_string(GetPak(i)->GetFileCount());
            } else {
                state = "failed";
                ++failed;
                Fail(path + "/" + GetPakName(i), "the pak cannot be loaded", ZKPRESULT_READFAILED);
            }
        }
        std::printf("%4d  %-24s %-6s %6s %6s  %s\n", i, name.empty() ? "-" : name.c_str(),
                    state.c_str(), listed.c_str(), loaded.c_str(),
                    path.empty() ? "-" : path.c_str());
    }
    std::printf("%d paks, %d ready, %d failed to load\n", count, ready, failed);
    return listRead && failed == 0 ? kExitOk : kExitFailure;
}

// Which store answers a name, asked in the order the file API asks them.
std::string StoreOf(const ClientView& setup, const std::string& name) {
    char normal[kMaxPath] = {0};
    NormalizePath(normal, name.c_str());
    for (const std::string* dir : {&setup.dir2, &setup.dir1}) {
        std::string path = *dir + "/" + normal;
        zkplat::PathInfo info;
        if (zkplat::FindFirst(path.c_str(), &info) && !info.isDirectory)
            return "loose file " + path;
    }
    for (const std::string& package : setup.packages) {
        if (IsSiblingArchive(package)) continue;
        IZkPackage* object = ZkPackageCreate();
        bool holds = object && object->OpenPackage(package.c_str(), 0) == ZKPRESULT_OK &&
                     object->CheckFile(normal, nullptr);
        if (object) object->Release();
        if (holds) return "package " + package;
    }
    if (PakPackManagerGet() && PakPackManagerGet()->IsSetUp())
        for (int i = 0; i < GetPakCount(); ++i)
            if (GetPakIsReady(i) && GetPak(i) &&
                GetPak(i)->GetFileLoader()->GetFileSize(normal, nullptr))
                return std::string("pak ") + GetPakName(i);
    return "sibling library";
}

// Reads the whole file through the handle in pieces that never run past its end.
bool ReadThrough(void* handle, unsigned long length, unsigned long& crc) {
    std::vector<unsigned char> buffer(1 << 16);
    crc = crc32(0L, Z_NULL, 0);
    for (unsigned long done = 0; done < length;) {
        unsigned long piece = std::min<unsigned long>(buffer.size(), length - done);
        int got = ZKFRead(buffer.data(), 1, piece, handle);
        if (got <= 0) return false;
        crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
        done += static_cast<unsigned long>(got);
    }
    return true;
}

int RunResolve(const Options& options) {
    static ClientView setup;  // the library keeps the directory texts by pointer
    int status = OpenClientView(options, setup);
    for (size_t i = 0; i < options.Args().size(); ++i) {
        const std::string& name = options.Args()[i];
        void* handle = nullptr;
        int result = ZkFOpen(name.c_str(), handle);
        if (result != ZKPRESULT_OK) {
            status = Fail(name, "no store has it", result);
            continue;
        }
        unsigned long length = ZkFGetLen(handle);
        unsigned long crc = 0;
        bool read = ReadThrough(handle, length, crc);
        ZkFClose(handle);
        if (!read) {
            status = Fail(name, "opened, but cannot be read to its end", ZKPRESULT_READFAILED);
            continue;
        }
        std::printf("%s: %lu bytes, crc32 %08lx, from %s\n", name.c_str(), length, crc,
                    StoreOf(setup, name).c_str());
    }
    ZkPackagesShutdown();
    return status;
}

}  // namespace

// The listing is also what "zkpack paks GAMEDIR" runs.
const Command& PaksListCommand() {
    static const Command command =
        {"ls",
         "GAMEDIR",
         "the pak table of a game directory",
         "Reads GAMEDIR/PXCategroy/pak_index.dat and GAMEDIR/pak/localdownloadlist.dat as the\n"
         "client does and prints every pak of the index: its name, whether it is on disk\n"
         "(ready), the files the index lists for it, the files its pack holds (ready paks are\n"
         "loaded for that) and its directory. Exit status 1 when the index or the download\n"
         "list cannot be read, or a ready pak does not load.\n",
         {},
         1,
         1,
         RunPaks};
    return command;
}

const std::vector<Command>& GameCommands() {
    static const std::vector<Command> commands = {
        {"paks",
         "ls|build|verify ...",
         "make, check and list a game directory's paks",
         "",
         {},
         0,
         -1,
         nullptr,
         PaksCommands,
         "ls"},
        {"resolve",
         "[--dir1 D1] [--dir2 D2] [--open PKG]... [--game G] NAME...",
         "look names up as a client would",
         "Sets the view up, then opens and reads each NAME through the file API and prints\n"
         "its length, its CRC-32 and the store that answered.\n" ZKPACK_CLIENT_VIEW_HELP,
         kClientViewOptions,
         1,
         -1,
         RunResolve},
    };
    return commands;
}
