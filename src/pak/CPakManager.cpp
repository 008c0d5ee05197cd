// An empty pak store: it is never set up and finds nothing.
#include "pak/CPakManager.h"

CPakManager::CPakManager() = default;
CPakManager::~CPakManager() = default;

bool CPakManager::Setup(IPakIndexSource*) { return false; }
bool CPakManager::IsSetUp() { return m_setUp; }
int CPakManager::AddDownloadedPak(const char*, const char*) { return -1; }
int CPakManager::GetPakState(const char*) { return -1; }
int CPakManager::GetPakCount() const { return 0; }
CDataPack* CPakManager::GetPack(int) { return nullptr; }
PakRecord* CPakManager::GetRecord(int) { return nullptr; }
void CPakManager::LoadPak(PakRecord*) {}
void CPakManager::DumpStatus() {}
PakRecord* CPakManager::FindPakOfFile(const char*) { return nullptr; }
bool CPakManager::CheckFile(FILETYPE, const char*) { return false; }
ZKPRESULT CPakManager::DumpFile(const char*, void*&, unsigned long&) { return ZKPRESULT_NOTFOUND; }
ZKPRESULT CPakManager::OpenFile(const char*, void*&) { return ZKPRESULT_NOTFOUND; }
int CPakManager::ReadFile(CZkFileHandle*, void*, unsigned long) { return -1; }
bool CPakManager::SeekFile(CZkFileHandle*, long, ZKSEEKMODE) { return false; }
unsigned long CPakManager::TellFile(CZkFileHandle*) { return static_cast<unsigned long>(-1); }
bool CPakManager::IsEofFile(CZkFileHandle*) { return true; }
unsigned long CPakManager::GetFileLen(CZkFileHandle*) { return static_cast<unsigned long>(-1); }
ZKPRESULT CPakManager::CloseFile(CZkFileHandle*) { return ZKPRESULT_INVALIDARG; }
