// The exported entry points of the pak system: each forwards to the pak manager. They reach
// it through the main manager, which owns it and, like every exported function, initialises
// the library on first use; while the library is not initialised there is no pak manager
// and each answers as for an empty pak table. FileNameHash needs neither.
#include "ZkPackage.h"
#include "api/CZkFileMainMgr.h"
#include "common/StoredNameHash.h"
#include "pak/CPakManager.h"

namespace {
CPakManager* PakManager() { return CZkFileMainMgr::Get().GetPakManager(); }
}  // namespace

unsigned int FileNameHash(const char* name) { return StoredNameHash(name); }

bool SetupPakManager(const char* gameDirectory) {
    CPakManager* manager = PakManager();
    return manager && manager->SetupGame(gameDirectory);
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
    CPakManager* manager = PakManager();
    return manager ? manager->PackAt(index) : nullptr;
}

const char* GetPakName(int index) {
    CPakManager* manager = PakManager();
    return manager ? manager->PakNameAt(index) : "";
}

const char* GetPakPath(int index) {
    CPakManager* manager = PakManager();
    return manager ? manager->PakDirectoryAt(index) : "";
}

bool GetPakIsReady(int index) {
    CPakManager* manager = PakManager();
    return manager && manager->PakReadyAt(index);
}

void LoadPakImmediate(int index) {
    if (CPakManager* manager = PakManager()) manager->LoadPakAt(index);
}

int RefreshDownloadedPaks() {
    CPakManager* manager = PakManager();
    return manager ? manager->RefreshDownloadedPaks() : -1;
}

int FindPakOfFile(const char* name, bool& ready) {
    ready = false;
    CPakManager* manager = PakManager();
    return manager ? manager->PakIndexOfFile(name, ready) : -1;
}
