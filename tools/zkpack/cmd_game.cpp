// A game directory as the client sees it: paks (the pak table) and resolve (names looked
// up through the file API, with the store that answers).
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "ClientView.h"
#include "Command.h"
#include "JsonWriter.h"
#include "PackageRef.h"
#include "Results.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "common/platform.h"
#include "pak/CPakIndexDataForInternal.h"

namespace {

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

struct PakRow {
    int index;
    std::string name;   // empty when neither the index nor the table names it
    std::string state;  // "yes", "no" or "failed"
    bool known;         // the index lists files for it (listed is then its count)
    uint32_t listed;
    bool loaded;        // the pack was loaded (files is then its count)
    uint32_t files;
    std::string path;   // its directory, '/'-separated; empty before it is ready
};

// The pak table as text, one line a pak and a summary, or as one JSON document.
void PrintPaks(const std::string& game, const std::vector<PakRow>& rows, int ready, int failed,
               bool asJson) {
    if (asJson) {
        JsonWriter json;
        json.BeginObject().Field("game", game).Key("paks").BeginArray();
        for (const PakRow& row : rows) {
            json.BeginObject().Field("index", row.index).Field("name", row.name).Field("state", row.state);
            json.Key("listed");
            row.known ? json.Number(row.listed) : json.Null();
            json.Key("loaded");
            row.loaded ? json.Number(row.files) : json.Null();
            json.Field("path", row.path).EndObject();
        }
        json.EndArray()
            .Field("count", rows.size())
            .Field("ready", ready)
            .Field("failed", failed)
            .EndObject();
        return;
    }
    std::printf("%4s  %-24s %-6s %6s %6s  %s\n", "pak", "name", "ready", "listed", "loaded",
                "path");
    for (const PakRow& row : rows)
        std::printf("%4d  %-24s %-6s %6s %6s  %s\n", row.index,
                    row.name.empty() ? "-" : row.name.c_str(), row.state.c_str(),
                    row.known ? std::to_string(row.listed).c_str() : "-",
                    row.loaded ? std::to_string(row.files).c_str() : "-",
                    row.path.empty() ? "-" : row.path.c_str());
    std::printf("%zu paks, %d ready, %d failed to load\n", rows.size(), ready, failed);
}

int RunPaks(const Options& options) {
    const std::string& game = options.Args()[0];
    bool listRead = false;
    // Setting the pak system up initialises the library, which loads the sibling.
    if (!SiblingAvailable() || !SetUpPaks(game, listRead)) return kExitFailure;
    std::vector<IndexedPak> indexed = ReadPakIndex(game);
    int count = GetPakCount();
    int ready = 0, failed = 0;
    std::vector<PakRow> rows;
    for (int i = 0; i < count; ++i) {
        bool isReady = GetPakIsReady(i);
        bool known = static_cast<size_t>(i) < indexed.size();
        PakRow row{i, known ? indexed[i].name : GetPakName(i), isReady ? "yes" : "no", known,
                   known ? indexed[i].files : 0, false, 0, GetPakPath(i)};
        std::replace(row.path.begin(), row.path.end(), '\\', '/');  // composed with '\\'
        if (isReady) {
            LoadPakImmediate(i);  // the pack's own file count is known once it is loaded
            ++ready;
            if (PakPackManagerGet()->GetPakState(GetPakName(i)) == 1) {
                row.loaded = true;
                row.files = GetPak(i)->GetFileCount();
            } else {
                row.state = "failed";
                ++failed;
                Fail(row.path + "/" + GetPakName(i), "the pak cannot be loaded", ZKPRESULT_READFAILED);
            }
        }
        rows.push_back(row);
    }
    PrintPaks(game, rows, ready, failed, options.Has("--json"));
    return listRead && failed == 0 ? kExitOk : kExitFailure;
}

struct Answer {
    const char* store;  // "loose", "package", "pak", "sibling"
    std::string where;  // the loose file's path, the package or pak name; empty for the sibling
};

// Which store answers a name, asked in the order the file API asks them.
Answer StoreOf(const ClientView& setup, const std::string& name) {
    char normal[kMaxPath] = {0};
    NormalizePath(normal, name.c_str());
    for (const std::string* dir : {&setup.dir2, &setup.dir1}) {
        std::string path = *dir + "/" + normal;
        zkplat::PathInfo info;
        if (zkplat::FindFirst(path.c_str(), &info) && !info.isDirectory)
            return {"loose", path};
    }
    for (const std::string& package : setup.packages) {
        if (IsSiblingArchive(package)) continue;
        IZkPackage* object = ZkPackageCreate();
        bool holds = object && object->OpenPackage(package.c_str(), 0) == ZKPRESULT_OK &&
                     object->CheckFile(normal, nullptr);
        if (object) object->Release();
        if (holds) return {"package", package};
    }
    if (PakPackManagerGet() && PakPackManagerGet()->IsSetUp())
        for (int i = 0; i < GetPakCount(); ++i)
            if (GetPakIsReady(i) && GetPak(i) &&
                GetPak(i)->GetFileLoader()->GetFileSize(normal, nullptr))
                return {"pak", GetPakName(i)};
    return {"sibling", ""};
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

// "loose file ./ui/a.ini", "package game", "pak a01.pak", "sibling library".
std::string Describe(const Answer& answer) {
    static const struct {
        const char* store;
        const char* text;
    } kTexts[] = {{"loose", "loose file "}, {"package", "package "}, {"pak", "pak "},
                  {"sibling", "sibling library"}};
    for (const auto& entry : kTexts)
        if (std::string(entry.store) == answer.store) return entry.text + answer.where;
    return answer.store;
}

int RunResolve(const Options& options) {
    static ClientView setup;  // the library keeps the directory texts by pointer
    int status = OpenClientView(options, setup);
    if (!setup.opened) return status;
    std::unique_ptr<JsonWriter> json;
    if (options.Has("--json")) {
        json.reset(new JsonWriter);
        json->BeginObject().Key("names").BeginArray();
    }
    for (size_t i = 0; i < options.Args().size(); ++i) {
        const std::string& name = options.Args()[i];
        void* handle = nullptr;
        int result = ZkFOpen(name.c_str(), handle);
        unsigned long length = 0, crc = 0;
        bool opened = result == ZKPRESULT_OK;
        if (opened) {
            length = ZkFGetLen(handle);
            if (!ReadThrough(handle, length, crc)) result = ZKPRESULT_READFAILED;
            ZkFClose(handle);
        }
        if (result != ZKPRESULT_OK)
            status = Fail(name, opened ? "opened, but cannot be read to its end" : "no store has it",
                          result);
        Answer answer = result == ZKPRESULT_OK ? StoreOf(setup, name) : Answer{"", ""};
        char crcText[16];
        std::snprintf(crcText, sizeof crcText, "%08lx", crc);
        if (json) {
            json->BeginObject().Field("name", name).Field("found", result == ZKPRESULT_OK);
            if (result == ZKPRESULT_OK)
                json->Field("size", length).Field("crc32", crcText).Field("store", answer.store).Field("where", answer.where);
            else
                json->Field("result", ResultName(result));
            json->EndObject();
        } else if (result == ZKPRESULT_OK) {
            std::printf("%s: %lu bytes, crc32 %s, from %s\n", name.c_str(), length, crcText,
                        Describe(answer).c_str());
        }
    }
    if (json) json->EndArray().EndObject();
    json.reset();
    CloseClientView(setup);
    return status;
}

}  // namespace

static const std::vector<OptionDef>& ResolveOptions() {
    static std::vector<OptionDef> options = [] {
        std::vector<OptionDef> defs = kClientViewOptions;
        defs.push_back({"--json", false});
        return defs;
    }();
    return options;
}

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
         "list cannot be read, or a ready pak does not load. --json: {\"game\", \"paks\":\n"
         "[{\"index\", \"name\", \"state\" (\"yes\", \"no\", \"failed\"), \"listed\", \"loaded\" (null\n"
         "when not known), \"path\"}], \"count\", \"ready\", \"failed\"}.\n",
         {{"--json", false}},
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
         "its length, its CRC-32 and the store that answered. --json: {\"names\": [{\"name\",\n"
         "\"found\", then \"size\", \"crc32\" (8 hex digits), \"store\" (\"loose\", \"package\", \"pak\",\n"
         "\"sibling\") and \"where\" (its path or name), or \"result\"}]}.\n" ZKPACK_CLIENT_VIEW_HELP,
         ResolveOptions(),
         1,
         -1,
         RunResolve},
    };
    return commands;
}
