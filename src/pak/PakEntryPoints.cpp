// The exported entry points of the pak system: setup from a game directory and the pak table.
#include "ZkPackage.h"
#include "api/CZkFileMainMgr.h"
#include "common/DebugLog.h"
#include "datapack/CDataPack.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/CPakManager.h"
#include "pak/PakDownloadList.h"
#include "pak/PakPaths.h"

namespace {

// The main manager's pak manager (initialising the library if needed); null while it is not
// initialised.
CPakManager* PakManager() { return CZkFileMainMgr::Get().GetPakManager(); }

// The record of pak index, or null when there is none: the index comes from the host.
PakRecord* RecordAt(int index) {
    CPakManager* manager = PakManager();
    if (!manager || index < 0 || index >= manager->GetPakCount()) return nullptr;
    return manager->GetRecord(index);
}

}  // namespace

bool SetupPakManager(const char* gameDirectory) {
    CPakManager* manager = PakManager();
    if (!manager) return false;
    const char* game = gameDirectory ? gameDirectory : "";
    CPakIndexDataForInternal index;
    index.SetRootDir(game);
    if (!index.Load("PXCategroy\\pak_index.dat")) {
        WriteDebugLog("Error: SetupPakManager can't open pak_index.dat");
        return false;
    }
    if (!manager->Setup(&index)) {
        WriteDebugLog("Error: SetupPakManager setup Pak manager failed!");
        return false;
    }
    // The manager has taken what it needs from the index.
    index.Clear();
    char pakDirectory[kMaxPath];
    char list[kMaxPath];
    if (!FormatPakPath(pakDirectory, "%s\\pak", game) ||
        !FormatPakPath(list, "%s\\pak\\localdownloadlist.dat", game))
        return false;
    return ReadDownloadList(list, pakDirectory, manager);
}

IPakPackManager* PakPackManagerGet() { return PakManager(); }

void DumpFileDescMgrStatus() {
    if (CPakManager* manager = PakManager()) manager->DumpStatus();
}

int GetPakCount() {
    CPakManager* manager = PakManager();
    return manager ? manager->GetPakCount() : 0;
}

IDataPack* GetPak(int index) {
    PakRecord* record = RecordAt(index);
    return record ? record->pack : nullptr;
}

const char* GetPakName(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return "";
    CMyLock hold(record->pack->Lock());
    return record->name.c_str();
}

const char* GetPakPath(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return "";
    CMyLock hold(record->pack->Lock());
    return record->directory.c_str();
}

bool GetPakIsReady(int index) {
    PakRecord* record = RecordAt(index);
    if (!record) return false;
    CMyLock hold(record->pack->Lock());
    return record->ready;
}

void LoadPakImmediate(int index) {
    if (PakRecord* record = RecordAt(index)) PakManager()->LoadPak(record);
}
