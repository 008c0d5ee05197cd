// ZkPackage: one read-only view of a game's resource files, wherever they are stored
// (loose files, packages ".zpi"/".zpd", pak data packs, sibling archives).
// This is the only header a host includes.
#ifndef ZKPACKAGE_H
#define ZKPACKAGE_H

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#  if defined(ZKPACKAGE_BUILD)
#    define ZKPACKAGE_API __declspec(dllexport)
#  else
#    define ZKPACKAGE_API __declspec(dllimport)
#  endif
#else
#  define ZKPACKAGE_API __attribute__((visibility("default")))
#endif

// Ending an object. A host ends the objects it owns (IZkPackage from ZkPackageCreate,
// IDataPack from DataPackCreate) with Release. Their tables end with the destructor slot
// that MSVC lays out: in the Windows DLL it is MSVC's scalar deleting destructor (__thiscall,
// one unsigned int of flags that the callee removes; destroys the object, frees it when bit 0
// is set, returns this), so an MSVC host may also delete them or hold them in a
// std::unique_ptr. mingw would lay out two destructor slots there, so a mingw host sees this
// one as a protected operation beside a protected destructor: delete does not compile; use
// Release (a std::unique_ptr gets a deleter that calls it). On Linux the slot is an ordinary
// virtual destructor.
#if defined(_WIN32) && !defined(_MSC_VER)
#  define ZKPACKAGE_DESTRUCTOR_SLOT(Interface)                            \
   protected:                                                             \
    virtual void* ScalarDeletingDestructor(unsigned int flags) = 0;      \
    ~Interface() {}
#  define ZKPACKAGE_EXPLICIT_DESTRUCTOR_SLOT 1
#else
#  define ZKPACKAGE_DESTRUCTOR_SLOT(Interface) \
   public:                                     \
    virtual ~Interface() {}
#endif

// The enums have int as their fixed type, so that any value a host passes or the sibling
// returns is a valid value of them (the library refuses or passes on those it does not know).

// Result of every operation that can fail. Codes 7, 8, 13 and 14 are never produced here;
// codes the sibling library returns are passed on unchanged.
enum ZKPRESULT : int {
    ZKPRESULT_OK = 0,
    ZKPRESULT_INVALIDARG = 1,      // null/empty/over-long name, bad mode or kind, ownerless handle
    ZKPRESULT_OUTOFRANGE = 2,      // buffer null or too small, position beyond the entry
    ZKPRESULT_NOTFOUND = 3,        // the name is in none of the stores searched
    ZKPRESULT_OPENFAILED = 4,      // a file cannot be opened or created
    ZKPRESULT_READFAILED = 5,      // a read failed or came back short
    ZKPRESULT_WRITEFAILED = 6,     // a package file cannot be written
    ZKPRESULT_COMPRESSFAILED = 9,  // compression or decompression failed
    ZKPRESULT_BADFORMAT = 10,      // a package data file's header does not match its index
    ZKPRESULT_NOTOPEN = 11,        // nothing is open under this
    ZKPRESULT_FINISHED = 12,       // a step-by-step compaction has completed
    ZKPRESULT_NOTREADY = 15,       // not initialised, or the sibling lacks the function
    ZKPRESULT_BADBLOCK = 16,       // block index outside a packed entry
    ZKPRESULT_NOMEMORY = 17        // memory for a loaded copy cannot be allocated
};

// Origin of ZkFSeek; equal to SEEK_SET, SEEK_CUR and SEEK_END.
enum ZKSEEKMODE : int {
    ZKSEEKMODE_SET = 0,
    ZKSEEKMODE_CUR = 1,
    ZKSEEKMODE_END = 2
};

// Where a lookup may look.
enum FILETYPE : int {
    FILETYPE_ANY = 0,     // a loose file on disk first, then packed storage
    FILETYPE_DISK = 1,    // disk only
    FILETYPE_PACKED = 2   // packed storage only
};

// A package (".zpi" index beside ".zpd" data). Obtained from ZkPackageCreate; the caller
// owns it and ends it with Release (or delete from an MSVC host, see above).
class IZkPackage {
public:
    // Destroys the object; returns ZKPRESULT_OK.
    virtual int Release() = 0;
    // True if the member exists; stores its unpacked size when size is not null.
    virtual bool CheckFile(const char* name, unsigned long* size) = 0;
    // Creates (or truncates) the data file and leaves the package open read-write, empty.
    virtual int CreatePackage(const char* name) = 0;
    // Opens the package named without extension; mode 0 read-only, 1 read-write.
    virtual int OpenPackage(const char* name, int mode) = 0;
    // Loads a whole member; *size is the buffer's capacity on entry, the member's size after.
    virtual int LoadFile(const char* name, void* buffer, unsigned long* size) = 0;
    // Writes a changed index, then closes; returns ZKPRESULT_OK.
    virtual int ClosePackage() = 0;
    // Adds one file or every file below a directory; a member of the same name is replaced.
    // Members are named by the path as given. A file of 4 GiB or more is refused
    // (ZKPRESULT_COMPRESSFAILED) and nothing of it is stored; a failed add leaves the data
    // file at its length before the add.
    virtual int AddPath(const char* path) = 0;
    // Writes the index file from memory.
    virtual int SaveIndex() = 0;
    // Removes a member; its blocks become free spans.
    virtual int RemoveFile(const char* name) = 0;
    // One step of a compaction: copies one member (name into currentName, 260 bytes) or,
    // after the last, replaces the data file and returns ZKPRESULT_FINISHED.
    virtual int CompactStep(unsigned long* progress, char* currentName) = 0;
    // Number of members (0 when closed).
    virtual int GetFileCount() = 0;
    ZKPACKAGE_DESTRUCTOR_SLOT(IZkPackage)
};

// Reads files out of a data pack; the second interface of every data pack (it has no
// destructor slot: end the pack through its IDataPack).
class IDataFileLoader {
public:
    // True if the pack indexes the name; stores its size when size is not null.
    virtual bool GetFileSize(const char* name, unsigned long* size) = 0;
    // Inflates the named file into buffer; true only if it inflates to exactly its size.
    virtual bool LoadFile(const char* name, void* buffer, unsigned long bufferSize) = 0;
protected:
    ~IDataFileLoader() {}
};

// A data pack of the pak system: one file of many zlib-compressed files. Names inside a
// pack are compared byte for byte (case and separators count), unlike package members.
// A pack from DataPackCreate belongs to the caller, who ends it with Release (or delete
// from an MSVC host); the packs GetPak returns belong to the pak manager, never the host.
class IDataPack {
public:
    // Destroys the object.
    virtual void Release() = 0;
    // The pack's file name (empty before SetName).
    virtual const char* GetName() = 0;
    // Sets the file name that the next LoadPack and SavePack use.
    virtual void SetName(const char* name) = 0;
    // Loads and indexes directory + name; true on success.
    virtual bool LoadPack(const char* directory) = 0;
    // Closes the pack file and drops the index and the queued additions.
    virtual void UnloadPack() = 0;
    // Number of indexed files.
    virtual uint32_t GetFileCount() = 0;
    // The index-th name in ascending byte order, or null.
    virtual const char* GetFileName(int index) = 0;
    // The IDataFileLoader of the same object.
    virtual IDataFileLoader* GetFileLoader() = 0;
    // Queues the loose file sourcePath to be stored as name by the next SavePack.
    virtual bool AddFile(const char* name, const char* sourcePath) = 0;
    // Removes name from the index, or else from the queue.
    virtual bool RemoveFile(const char* name) = 0;
    // Writes a complete new pack at directory + name; true on success.
    virtual bool SavePack(const char* directory) = 0;
    ZKPACKAGE_DESTRUCTOR_SLOT(IDataPack)
};

// One pooled pack-file stream (opaque to callers).
struct FileDesc;

// The pool of open pack-file streams shared by the packs of the pak manager.
class IFileDescriptorMgr {
public:
    // A descriptor whose stream is open on path (one per path; paths may share a key), or
    // null if it cannot be opened.
    virtual FileDesc* BindReadFileDesc(const char* path, uint32_t key) = 0;
    // The descriptor's stream; valid until the matching unbind (null for null).
    virtual FILE* GetDescFile(FileDesc* desc) = 0;
    // Ends one use of the descriptor; the stream stays open (past 100 open streams, idle ones
    // are closed from the oldest).
    virtual void UnbindReadFileDesc(FileDesc* desc) = 0;
    // Closes the streams of the key's paths: an idle one now, a bound one at its last unbind.
    virtual void CloseFileDesc(uint32_t key) = 0;
    virtual ~IFileDescriptorMgr() {}
};

// One pak of the category index (opaque to callers).
struct PakIndexInfo;

// The category index as the pak manager reads it while it sets itself up. A host may
// implement it and pass it to Setup; the library only reads it and never destroys it.
class IPakIndexSource {
public:
    // Number of distinct paks held.
    virtual uint32_t GetPakCount() = 0;
    // Stores up to capacity pak infos in ascending pak-name hash order; largest receives
    // the largest file count among them. Returns the number stored.
    virtual uint32_t GetPakInfos(PakIndexInfo** infos, uint32_t capacity, uint32_t& largest) = 0;
    // The pak's name.
    virtual const char* GetPakName(PakIndexInfo* info) = 0;
    // Number of distinct file-name hashes of the pak.
    virtual uint32_t GetPakFileCount(PakIndexInfo* info) = 0;
    // Stores up to capacity file names in ascending hash order; returns how many.
    virtual uint32_t GetPakFileNames(PakIndexInfo* info, const char** names, uint32_t capacity) = 0;
    virtual ~IPakIndexSource() {}
};

// The pak system's store. It belongs to the library (PakPackManagerGet): a host never
// deletes it.
class IPakPackManager {
public:
    // Sets the manager up once from an index source; false if already set up.
    virtual bool Setup(IPakIndexSource* source) = 0;
    // Whether Setup has succeeded.
    virtual bool IsSetUp() = 0;
    // Marks a pak as on disk in directory: 0 made ready, 1 already loaded, -1 error. The
    // pak name is matched as written in the index (not normalised: case counts).
    virtual int AddDownloadedPak(const char* directory, const char* pakName) = 0;
    // 1 loaded or ready, 2 known but not ready, -1 not set up, unknown or failed (the
    // name is normalised first, unlike AddDownloadedPak's).
    virtual int GetPakState(const char* pakName) = 0;
    virtual ~IPakPackManager() {}
};

// --- Package set and file API ------------------------------------------------------------
// A name is looked for in loose files (under the second base directory, then the first),
// the open packages by priority, the ready paks, then the sibling library. Where the
// library answers otherwise than stdio or than another store would, the function says so;
// the README ("Rules that surprise") gives a read loop that works on every store.
// The first call of a function from ZkPackagesInit to ZkFDump, or from SetupPakManager
// on, initialises the library, and a sibling library missing beside this library's file
// (or lacking a function) ends the process there: exit code -1, after a message box on
// Windows, a line on standard error elsewhere.
// Failures that no result shows go to a daily log, "./debug/R5_<year>_<month>_<day>.log"
// below the process's current directory (made on the first such failure).
// While the library cannot be initialised (a store could not be made), the file and
// package functions answer ZKPRESULT_NOTREADY, false or -1 ((unsigned long)-1 when
// unsigned); ZkPackagesSetPriority answers ZKPRESULT_INVALIDARG.
// Open, close, priorities, the pak set-up and shutdown run while no other thread is in
// the library; the file functions may run on many threads at once. First calls made on
// several threads at once initialise the library once (the others wait for it).

// Records the two base directories and passes them to the sibling library. Both texts are
// kept by pointer, not copied: keep them alive and unchanged until ZkPackagesShutdown.
// Always ZKPRESULT_OK; as a first call it ends the process when the sibling is missing.
// Names on disk (loose files, packages, paks, the game directory's files) are found in any
// case, as on Windows: the exact path first, then each component without regard to ASCII
// case (among case twins the exact spelling, then the byte-wise smallest name).
ZKPACKAGE_API ZKPRESULT ZkPackagesInit(const char* dir1, const char* dir2);
// Opens a package by name (DIR/NAME, with or without ".zpd", under the base directories)
// or, for a name ending in ".WDF"/".DNP" (any case), an archive of the sibling library,
// whose result is returned. A package whose files do not exist or cannot be read still
// gives ZKPRESULT_OK and simply holds nothing.
ZKPACKAGE_API ZKPRESULT ZkPackagesOpen(const char* name);
// Closes the package and the sibling archive of that name (both are asked); null closes
// everything. The handles of a closed package become invalid: close them first.
ZKPACKAGE_API void ZkPackagesClose(const char* name);
// Records the search priority (smaller first; none recorded: after all others) of a ".zpd"
// or ".pak" name; other extensions give ZKPRESULT_INVALIDARG. It counts only for packages
// opened later, and only when the text is the normalised name (lower case, '/') that a
// later ZkPackagesOpen passes with its ".zpd": SetPriority("data/a.zpd") for Open("Data\A.zpd").
ZKPACKAGE_API ZKPRESULT ZkPackagesSetPriority(const char* name, unsigned long priority);
// Closes everything, unloads the sibling library and invalidates every handle; the next
// call initialises again (the base directories stay; SetupPakManager must run again).
ZKPACKAGE_API ZKPRESULT ZkPackagesShutdown();
// Opens one file for reading, asking the stores in the order above (a loose file also
// under the first base directory). A name that a loaded pak holds in another case gives
// ZKPRESULT_OPENFAILED and the sibling is not asked: names inside paks are case-sensitive.
// The handle is an opaque value: for loose, packaged and pak files an odd number, never an
// address (a sibling file's handle is the sibling's own pointer), and once closed it is
// refused by every function, even after the value's slot has been reused 2^17 - 1 times in
// the 32-bit build (2^32 - 1 in the 64-bit one). At most 16,384 such handles are open at
// once in the 32-bit build (1,048,576 in the 64-bit one); one more open gives
// ZKPRESULT_OPENFAILED.
ZKPACKAGE_API ZKPRESULT ZkFOpen(const char* name, void*& handle);
// Reads up to size*count bytes (a 32-bit product); returns the whole items read, or -1.
// Unlike fread, a loose or packaged file refuses (-1, nothing read) a request larger than
// its whole length, wherever the position: 4 KiB reads fail on every file below 4 KiB.
// Within that, a loose file returns the bytes left, a packed file -1 when the request runs
// past its end (the bytes up to the end are copied and the position is then the end).
// Paks and our sibling return what is left. Ask for at most ZkFGetLen - ZkFTell bytes and
// every store answers alike.
ZKPACKAGE_API int ZKFRead(void* buffer, unsigned long size, unsigned long count, void* handle);
// Moves the position; true on success. A loose file seeks as fseek does. A packed or pak
// file refuses only while its position is already past its length: the new position is
// not checked (a negative one wraps to a large one), reads there fail or return 0, and
// every later seek fails: reopen the file to go back.
ZKPACKAGE_API bool ZkFSeek(void* handle, int offset, ZKSEEKMODE origin);
// The current position, or (unsigned long)-1 for a handle the library did not make.
ZKPACKAGE_API unsigned long ZkFTell(void* handle);
// Whether the handle is at its end. A loose file answers as feof, only after a read has
// tried to pass its end; a packed or pak file answers position == length (so true at once
// for an empty file, and right after its last byte is read).
ZKPACKAGE_API bool ZkFIsEof(void* handle);
// The file's length as recorded at open (a loose file keeps it if it grows), or
// (unsigned long)-1.
ZKPACKAGE_API unsigned long ZkFGetLen(void* handle);
// Closes the handle; ZKPRESULT_NOTOPEN for one that is closed or was never opened (while
// the library is not initialised, ZKPRESULT_NOTREADY as every function). A call on the
// handle under way on another thread is waited for; calls that begin later fail as on a
// handle the library never made.
ZKPACKAGE_API ZKPRESULT ZkFClose(void* handle);
// Whether the file exists in the way kind allows, in the stores' order. Unlike ZkFOpen, it
// looks on disk only under the second base directory (a loose file only under the first
// is opened but not found here), and a directory there counts as found.
ZKPACKAGE_API bool ZkFCheck(const char* name, FILETYPE kind);
// Loads a whole file into one new block of this library's heap (sibling files are
// copied into one); free it with ZkFUndump alone. Like ZkFCheck, it looks on disk only
// under the second base directory.
ZKPACKAGE_API ZKPRESULT ZkFDump(const char* name, void*& buffer, unsigned long& size);
// Frees a block from ZkFDump; null is ignored. Always ZKPRESULT_OK.
ZKPACKAGE_API ZKPRESULT ZkFUndump(void* buffer);
// 20100511: the version of the file API, not of this library (that one is in the file
// name on Linux, the version resource on Windows and `zkpack --version`).
ZKPACKAGE_API unsigned long ZkFGetVersion();
// A new, unopened package object owned by the caller.
ZKPACKAGE_API IZkPackage* ZkPackageCreate();
// Does nothing; returns false.
ZKPACKAGE_API bool ZkReuseMemorySetup(unsigned long*, unsigned long*, int);
// Does nothing.
ZKPACKAGE_API void ZkReuseMemoryShutdown();

// --- Names -------------------------------------------------------------------------------

// The 31-bit name hash of the pak system (bytes as passed, not normalised).
ZKPACKAGE_API unsigned int FileNameHash(const char* name);

// --- Data packs and the pak system -------------------------------------------------------

// A new, empty data pack owned by the caller (end it with Release); null on failure.
ZKPACKAGE_API IDataPack* DataPackCreate();
// Reads gameDirectory's category index and download list and sets the pak manager up
// (once: a second call returns false). Without a download list it returns false, yet the
// manager stays set up with no pak ready (report paks with AddDownloadedPak).
ZKPACKAGE_API bool SetupPakManager(const char* gameDirectory);
// The library's pak manager (it stays the library's), or null while not initialised.
ZKPACKAGE_API IPakPackManager* PakPackManagerGet();
// Writes the pack-file pool's counters to the debug log (below the current directory).
ZKPACKAGE_API void DumpFileDescMgrStatus();
// Number of paks in the pak table. The functions below take an index from 0 to
// GetPakCount() - 1; outside it they answer null, "", false or nothing.
ZKPACKAGE_API int GetPakCount();
// The data pack of pak index (ascending pak-name hash order); the pak manager owns it.
ZKPACKAGE_API IDataPack* GetPak(int index);
// The pak file name given when the pak became ready (empty before). Texts handed out stay
// valid until the pak manager goes (ZkPackagesShutdown), whatever is reported later.
ZKPACKAGE_API const char* GetPakName(int index);
// The directory given when the pak became ready (empty before); valid as GetPakName's.
ZKPACKAGE_API const char* GetPakPath(int index);
// Whether the pak is on disk.
ZKPACKAGE_API bool GetPakIsReady(int index);
// Loads the pak now if it is ready.
ZKPACKAGE_API void LoadPakImmediate(int index);

// Additions to the original pak functions, for a host that streams paks in while it runs.
// Both may be called from any thread while others read.
// Reads the download list "G\pak\localdownloadlist.dat" of the game set up by
// SetupPakManager again and makes every listed pak that is not ready yet ready (as
// AddDownloadedPak does): returns how many became ready in this call, 0 when none, -1 when
// the pak system is not set up. A list unchanged since the last read costs one file-status
// call; names the pak table does not know are skipped and logged once each.
ZKPACKAGE_API int RefreshDownloadedPaks();
// The index (as GetPak counts) of the pak that holds the file name (normalised first) and,
// in ready, whether that pak is ready; -1 (ready false) when no pak holds it or the pak
// system is not set up.
ZKPACKAGE_API int FindPakOfFile(const char* name, bool& ready);

// Addition for tools that save many data packs at once: the reading and compressing of a
// SavePack done ahead, on the calling thread, so that the SavePack after it only writes.
// Reads and compresses now every file queued in pack (a pack from DataPackCreate) by AddFile
// that no earlier call or SavePack has read, as SavePack does; what it reads is what the
// following SavePack stores, and SavePack's results and bytes stay as without it. False for
// a null pack or one not from DataPackCreate, and when a queued file cannot be opened, read
// in full or compressed (that file stays unread: SavePack tries it again).
ZKPACKAGE_API bool DataPackCompressQueued(IDataPack* pack);

// --- Additions to the original API: the client's view -------------------------------------
// Not part of the original file API: new functions beside it, with the same conventions
// (normalised names, ZKPRESULT results). Nothing above changes with them.

// The kind of store that answers a name of the view.
enum ZKSTORE : int {
    ZKSTORE_LOOSE = 1,    // a loose file under one of the base directories
    ZKSTORE_PACKAGE = 2,  // a member of an open package
    ZKSTORE_PAK = 3       // a file of a ready pak
};

// Receives one entry of a listed directory: its name within the directory (normalised: lower
// case, one component), whether it is a directory, its length in bytes (0 for a directory)
// and the store that answers it. Returns false to stop the listing.
typedef bool (*ZKLISTFUNC)(void* context, const char* name, bool isDirectory, unsigned long length, ZKSTORE store);

// Lists one directory of the client's view ("data/map"; null or "" for the top; either
// separator, any case, a trailing separator allowed): every name once, in ascending byte
// order, with the store that ZkFOpen would use for it (loose files under the second, then
// the first base directory; open packages in priority order; ready paks, loaded now if they
// were not). A name that some store answers as a file is listed as that file, otherwise as
// a directory of the first store that has one. Sibling archives are reached by name only
// (their library cannot list), so their files never appear. Each entry goes to callback
// with context, after the listing is complete and no lock of the library is held. Safe to
// call while other threads read. Only names that ZkFOpen answers by are listed: a member
// name that is not one (such as "..", an empty component, an upper-case letter or a
// backslash, kept by a damaged index) and a loose file whose name holds a backslash are
// left out, and a directory is listed only where something below it is. ZKPRESULT_OK;
// ZKPRESULT_NOTFOUND when no store has the directory; ZKPRESULT_INVALIDARG for a null
// callback, a name of 260 characters or more, or one with a ".." component;
// ZKPRESULT_NOTREADY when not initialised.
ZKPACKAGE_API ZKPRESULT ZkFListDir(const char* directory, ZKLISTFUNC callback, void* context);

// Records the order in which the host reads, for laying packages out in it: from now on
// every name that ZkFOpen or ZkFDump answers with ZKPRESULT_OK is written once, normalised
// (lower case, '/'), in the order of its first read, one a line, to listFile (created or
// truncated; a list being recorded is completed first). Null stops: the list is then
// complete on the disk (synced, and its directory); so it is after ZkPackagesShutdown and
// at process exit. Off by default. ZKPRESULT_OPENFAILED when listFile cannot be created
// (recording is then off), ZKPRESULT_INVALIDARG for an empty name, ZKPRESULT_WRITEFAILED
// when the list that was completed lost a line or could not be synced.
ZKPACKAGE_API ZKPRESULT ZkFRecordReads(const char* listFile);

// --- Additions to the original API: tools ------------------------------------------------

// Records the two base directories as ZkPackagesInit does (kept by pointer, the second
// searched first), without initialising the library, loading the sibling library or
// passing them to it: for programs that only build or read packages through
// ZkPackageCreate and need no sibling. Always ZKPRESULT_OK.
ZKPACKAGE_API ZKPRESULT ZkPackagesSetBaseDirs(const char* dir1, const char* dir2);

// Adds the file at path (taken literally, relative to the current directory or absolute) to
// a package from ZkPackageCreate that is open read-write, as the member name (normalised;
// relative, with no ".." component): AddPath's work for one file whose member is not named
// by its path. A member of that name is replaced. ZKPRESULT_OK; ZKPRESULT_INVALIDARG for a
// null package or one not from ZkPackageCreate, a name or path of 260 characters or more, a
// name that is absolute or holds "..", or a path that names a directory; ZKPRESULT_NOTOPEN
// when the package is not open; ZKPRESULT_OPENFAILED when nothing is at path;
// ZKPRESULT_COMPRESSFAILED when the file is not a regular file, is 4 GiB or larger, cannot
// be read in full or does not fit the data file (which then keeps its length).
ZKPACKAGE_API ZKPRESULT ZkPackageAddFileAs(IZkPackage* package, const char* path, const char* name);

// One step of a compaction, as CompactStep, that keeps the members' order in the data file:
// each step copies the member whose first block lies first of those not yet copied (members
// without blocks first), so the new data file holds them back to back in their old order,
// not in name order. A step of the other kind while one is under way returns
// ZKPRESULT_INVALIDARG and leaves it. ZKPRESULT_OK, ZKPRESULT_FINISHED and the failures as
// CompactStep; ZKPRESULT_INVALIDARG for a null package or one not from ZkPackageCreate.
ZKPACKAGE_API ZKPRESULT ZkPackageCompactStepInDataOrder(IZkPackage* package, unsigned long* progress, char* currentName);

// --- Additions to the original API: building on the caller's threads -------------------
// A tool may compress the blocks of the members it adds on threads of its own and hand them
// to the package's one writer in order; the package stores them exactly as it stores a file
// it reads itself. The library starts no thread for this.

// Member bytes per block (the last block of a member may hold fewer), and room enough for
// the stored stream of any block.
#define ZKPACKAGE_BLOCK_SIZE 2097152u
#define ZKPACKAGE_STORED_CAPACITY 2162688u

// Compresses one block of member data (size bytes, 1 to ZKPACKAGE_BLOCK_SIZE) as the package
// stores it, at the package's level, into out (room for *outSize bytes; *outSize then holds
// the stored size). It reads nothing of the package but its level, so any thread may call
// it, several at once, while the package's own thread adds members. ZKPRESULT_OK;
// ZKPRESULT_INVALIDARG for a null argument, a package not from ZkPackageCreate or a size
// outside 1 to ZKPACKAGE_BLOCK_SIZE; ZKPRESULT_NOTOPEN when the package is not open;
// ZKPRESULT_COMPRESSFAILED when the stream does not fit out.
ZKPACKAGE_API ZKPRESULT ZkPackageCompressBlock(IZkPackage* package, const void* data, unsigned long size, void* out, unsigned long* outSize);

// Gives block index (0 first) of the member being added: the stream ZkPackageCompressBlock
// made of it in *stored and its length in *storedSize, valid until the next call. Returns
// false to fail the add.
typedef bool (*ZKBLOCKFUNC)(void* context, int index, const void** stored, unsigned long* storedSize);

// Adds a member of size bytes, named as by ZkPackageAddFileAs, from blocks compressed by the
// caller: blocks is asked for each of its blocks in order (every block ZKPACKAGE_BLOCK_SIZE
// bytes of the member but the last), on the calling thread. The member is stored as
// ZkPackageAddFileAs stores a file: the same spans, the same index entry, the same bytes for
// the same data, a member of that name replaced, and a failed add leaves the data file at
// its length before it. ZKPRESULT_OK; ZKPRESULT_INVALIDARG for a null package or callback,
// one not from ZkPackageCreate, or a name ZkPackageAddFileAs refuses; ZKPRESULT_NOTOPEN when
// the package is not open; ZKPRESULT_COMPRESSFAILED when size is 4 GiB or more, blocks
// returns false or an empty stream or one longer than ZKPACKAGE_STORED_CAPACITY, or the
// member does not fit the data file.
ZKPACKAGE_API ZKPRESULT ZkPackageAddBlocksAs(IZkPackage* package, const char* name, unsigned long size, ZKBLOCKFUNC blocks, void* context);

// --- Additions to the original API: data packs built on the caller's threads -----------
// A tool may compress the files of a new data pack on threads of its own and hand the
// streams to the pack's one writer in order; the pack is written exactly as SavePack writes
// it. The library starts no thread for this.

// The room DataPackCompressFile needs for the stream of a file of size bytes (0 for a size
// of 4 GiB or more).
ZKPACKAGE_API unsigned long DataPackStreamCapacity(unsigned long size);

// Compresses one whole file (size bytes, 1 to 4 GiB - 1) as a data pack stores it, one zlib
// stream at level 9, into out (room for *outSize bytes, of which it uses at most
// DataPackStreamCapacity(size); *outSize then holds the stream's length). Any thread may call
// it, several at once. ZKPRESULT_OK; ZKPRESULT_INVALIDARG for a null argument or a size
// outside that range; ZKPRESULT_COMPRESSFAILED when the stream does not fit.
ZKPACKAGE_API ZKPRESULT DataPackCompressFile(const void* data, unsigned long size, void* out, unsigned long* outSize);

// Gives the stream DataPackCompressFile made of file index (0 first) of the pack being
// saved in *stream and its length in *streamSize, valid until the next call. Returns false
// to fail the save.
typedef bool (*ZKDPACKFUNC)(void* context, unsigned long index, const void** stream, unsigned long* streamSize);

// Writes a complete new pack at directory + the pack's name (as SavePack: beside it, synced,
// then moved over it) holding exactly count files: names[i] (ascending byte order, each
// once, at most 255 bytes) of sizes[i] bytes, whose streams streams is asked for in order on
// the calling thread (never for an empty file). The pack's own index and queue play no part
// and stay as they are. For the same files the bytes are those SavePack writes. ZKPRESULT_OK;
// ZKPRESULT_INVALIDARG for a null pack or callback, a pack not from DataPackCreate, names out
// of order, repeated or too long, or a size of 4 GiB or more; ZKPRESULT_OPENFAILED when the
// file cannot be created; ZKPRESULT_COMPRESSFAILED when streams returns false, an empty
// stream or one longer than DataPackStreamCapacity of its size, or the streams pass 4 GiB;
// ZKPRESULT_WRITEFAILED when a write, the sync or the move fails. A failed save leaves the
// target as it was.
ZKPACKAGE_API ZKPRESULT DataPackSaveStreams(IDataPack* pack, const char* directory, unsigned long count, const char** names, const unsigned long* sizes, ZKDPACKFUNC streams, void* context);

#endif
