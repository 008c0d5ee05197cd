/*
 * Loads the sibling library at run time and forwards file calls to it through function pointers.
 * Create runs Load, which composes the path, loads the module and has Resolve fill the pointers
 * slot by slot from kSiblingSymbols; the reason for a failure travels back in m_failure. Handles
 * pass through as the sibling's own, while dumped data is copied to this library's heap.
 */
#include "bridge/CZkFileMgr_Wdf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bridge/SiblingPath.h"
#include "bridge/SiblingSymbols.h"
#include "common/paths.h"
#include "common/platform.h"

namespace {

// The full path of the sibling's file.
char g_libraryPath[kMaxPath];

// The failure texts in the GBK code page: "loading ZkPackageWdf.dll failed!!", "error".
const char kFailureText[] = "\xBC\xD3\xD4\xD8" "ZkPackageWdf.dll" "\xCA\xA7\xB0\xDC\xA3\xA1\xA3\xA1";
const char kFailureCaption[] = "\xB4\xED\xCE\xF3";

// The cast takes its signature from the field, so a symbol's slot in kSiblingSymbols must match
// the type of the field that Resolve stores it in.
template <typename Fn>
void SetAddress(Fn& field, void* address) {
    field = reinterpret_cast<Fn>(address);
}

}  // namespace

CZkFileMgr_Wdf* CZkFileMgr_Wdf::Create() {
    CZkFileMgr_Wdf* bridge = new (std::nothrow) CZkFileMgr_Wdf();
    if (!bridge) return nullptr;
    if (bridge->Load()) return bridge;
    // The text is copied out because m_failure goes away with the bridge. The prefix of 43
    // characters and at most 511 from m_failure fit in the 600 bytes.
    char english[600];
    snprintf(english, sizeof english, "Error: loading the sibling library failed: %s",
             bridge->m_failure);
    delete bridge;
    zkplat::FatalMessageAndExit(kFailureText, kFailureCaption, english);
}

CZkFileMgr_Wdf::~CZkFileMgr_Wdf() { Unload(); }

// The pointers lead into the module, so they are cleared along with it and the forwarding methods
// fall back to their fixed answers.
void CZkFileMgr_Wdf::Unload() {
    zkplat::LibraryFree(m_module);
    m_module = nullptr;
    m_openArchive = nullptr;
    m_closeArchive = nullptr;
    m_check = nullptr;
    m_dump = nullptr;
    m_undump = nullptr;
    m_open = nullptr;
    m_close = nullptr;
    m_read = nullptr;
    m_seek = nullptr;
    m_seekLong = nullptr;
    m_tell = nullptr;
    m_isEof = nullptr;
    m_getLen = nullptr;
    m_version = nullptr;
    m_init = nullptr;
}

bool CZkFileMgr_Wdf::Load() {
    if (!SiblingLibraryPath(g_libraryPath)) {
        snprintf(m_failure, sizeof m_failure, "the path of %s cannot be composed", kSiblingFileName);
        return false;
    }
    m_module = zkplat::LibraryLoad(g_libraryPath);
    if (!m_module) {
        snprintf(m_failure, sizeof m_failure, "%s cannot be loaded", g_libraryPath);
        return false;
    }
    // Slots 0 to 12 are required, and the first missing one ends the load; the module then stays
    // loaded until the destructor runs Unload.
    for (int slot = 0; slot < SIBLING_INIT; ++slot) {
        if (!Resolve(slot)) {
            snprintf(m_failure, sizeof m_failure, "%s does not export %s", g_libraryPath,
                     SiblingFunctionName(static_cast<SiblingSlot>(slot)));
            return false;
        }
    }
    Resolve(SIBLING_INIT);  // optional
    return true;
}

// Walks the table in its order and takes the first name of the slot that the module exports, so a
// variant listed earlier wins. When no name is exported, the field keeps its value.
bool CZkFileMgr_Wdf::Resolve(int slot) {
    for (size_t i = 0; i < kSiblingSymbolCount; ++i) {
        const SiblingSymbol& symbol = kSiblingSymbols[i];
        if (symbol.slot != slot) continue;
        void* address = zkplat::LibrarySymbol(m_module, symbol.decorated);
        if (!address) continue;
        switch (symbol.slot) {
            case SIBLING_OPEN_ARCHIVE: SetAddress(m_openArchive, address); break;
            case SIBLING_CLOSE_ARCHIVE: SetAddress(m_closeArchive, address); break;
            case SIBLING_CHECK: SetAddress(m_check, address); break;
            case SIBLING_DUMP: SetAddress(m_dump, address); break;
            case SIBLING_UNDUMP: SetAddress(m_undump, address); break;
            case SIBLING_OPEN: SetAddress(m_open, address); break;
            case SIBLING_CLOSE: SetAddress(m_close, address); break;
            case SIBLING_READ: SetAddress(m_read, address); break;
            case SIBLING_SEEK:
                if (symbol.longOffset)
                    SetAddress(m_seekLong, address);
                else
                    SetAddress(m_seek, address);
                break;
            case SIBLING_TELL: SetAddress(m_tell, address); break;
            case SIBLING_IS_EOF: SetAddress(m_isEof, address); break;
            case SIBLING_GET_LEN: SetAddress(m_getLen, address); break;
            case SIBLING_VERSION: SetAddress(m_version, address); break;
            case SIBLING_INIT: SetAddress(m_init, address); break;
            case SIBLING_SLOT_COUNT: return false;
        }
        return true;
    }
    return false;
}

ZKPRESULT CZkFileMgr_Wdf::OpenPackages(const char* name) {
    return m_openArchive ? m_openArchive(name) : ZKPRESULT_OK;
}

void CZkFileMgr_Wdf::ClosePackages(const char* name) {
    if (m_closeArchive) m_closeArchive(name);
}

bool CZkFileMgr_Wdf::Check(const char* name, FILETYPE kind) {
    return m_check ? m_check(name, kind) : false;
}

// The sibling's block goes back to the sibling; the caller gets a copy from our heap, which
// our ZkFUndump frees.
ZKPRESULT CZkFileMgr_Wdf::Dump(const char* name, void*& buffer, unsigned long& size) {
    if (!m_dump) return ZKPRESULT_NOTREADY;
    void* theirs = nullptr;
    unsigned long theirSize = 0;
    ZKPRESULT result = m_dump(name, theirs, theirSize);
    if (result != ZKPRESULT_OK) return result;
    // One byte is asked for when the dump is empty, since malloc(0) may return null and would look
    // like a lack of memory.
    void* ours = malloc(theirSize ? theirSize : 1);
    if (ours && theirSize) memcpy(ours, theirs, theirSize);
    // Given back before ours is checked, so that running out of memory does not leak the sibling's
    // block. The caller's buffer and size are written only on success.
    if (m_undump) m_undump(theirs);
    if (!ours) return ZKPRESULT_NOMEMORY;
    buffer = ours;
    size = theirSize;
    return ZKPRESULT_OK;
}

ZKPRESULT CZkFileMgr_Wdf::Open(const char* name, void*& handle) {
    return m_open ? m_open(name, handle) : ZKPRESULT_NOTREADY;
}

ZKPRESULT CZkFileMgr_Wdf::Close(void* handle) {
    return m_close ? m_close(handle) : ZKPRESULT_NOTREADY;
}

int CZkFileMgr_Wdf::Read(void* handle, void* buffer, unsigned long bytes) {
    return m_read ? m_read(buffer, 1, bytes, handle) : -1;
}

bool CZkFileMgr_Wdf::Seek(void* handle, long offset, ZKSEEKMODE origin) {
    // Resolve stops at the first exported form of the seek, so a load sets one of the two pointers
    // and leaves the other null.
    if (m_seek) return m_seek(handle, static_cast<int>(offset), origin);
    return m_seekLong ? m_seekLong(handle, offset, origin) : false;
}

long CZkFileMgr_Wdf::Tell(void* handle) {
    return m_tell ? static_cast<long>(m_tell(handle)) : -1;
}

bool CZkFileMgr_Wdf::IsEof(void* handle) { return m_isEof ? m_isEof(handle) : false; }

long CZkFileMgr_Wdf::GetLen(void* handle) {
    return m_getLen ? static_cast<long>(m_getLen(handle)) : -1;
}

void CZkFileMgr_Wdf::Init(const char* dir1, const char* dir2) {
    // Load lets a missing init function pass, so m_init may be null even on a loaded bridge.
    // Neither call's result is handed on.
    if (m_init)
        m_init(dir1, dir2);
    else if (m_version)
        m_version();
}
