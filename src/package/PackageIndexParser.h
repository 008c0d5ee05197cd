// The one reader of a package index (".zpi"): the header, the entry records and the free
// records, walked with a ByteCursor over bytes already read (it does not care where from).
// The library's open stops at the first fault that refuses the index; zkpack verify asks for
// every fault and goes on wherever the bytes still allow.
#ifndef ZK_PACKAGE_PACKAGEINDEXPARSER_H
#define ZK_PACKAGE_PACKAGEINDEXPARSER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/WindowedRead.h"
#include "common/platform_files.h"
#include "package/PackageFormat.h"

enum class IndexFaultKind : uint8_t {
    // The bytes end too early, or are no index: nothing after the fault can be read.
    kHeaderCut,       // value: the bytes there, expected: 48
    kBadMagic,
    kEntryCut,        // entry, at: its length byte, name or fixed fields are incomplete
    kNegativeBlocks,  // entry, name
    kBlocksCut,       // entry, name: its block records are incomplete
    kFreeCut,         // entry: the free record, expected: the free record count
    // Faults of one record; the records after it still read.
    kEmptyName,       // entry, at (refuses: the name length must be 1 to 255)
    kStoredSize,      // entry, block, value: outside 1 to 2,162,688 (refuses above)
    kBlockHolds,      // entry, block, value: above 2,097,152 (refuses), or a block before the
                      // last one holding less
    kBlockCount,      // entry, value: the blocks, expected: what the member's size needs
    kUnpackedSum,     // entry, value: what the blocks hold, expected: the entry's size (refuses)
    kPackedSum,       // entry, value: what the blocks store, expected: the entry's packed size
    // Header fields that disagree with the records.
    kHeaderSize,      // value: the field, expected: 48
    kEntryArea,       // value: the field, expected: the bytes the entries take
    kTrailing,        // value: bytes after the last free record
};

struct IndexFault {
    IndexFaultKind kind;
    bool refuses;          // the library does not open an index with this fault
    uint32_t entry = 0;    // the entry (or free record) it concerns, counted from 0
    uint32_t block = 0;
    uint64_t at = 0;       // byte of the index where the record begins
    uint64_t value = 0;
    uint64_t expected = 0;
    std::string name;      // the entry's name, where it was read
};

// One entry record as the parser hands it over; its pointers are valid during the call.
struct IndexEntry {
    uint32_t number;
    size_t at;                 // byte of its length byte
    const char* name;          // not terminated
    size_t nameLength;
    int16_t blockCount;        // never negative
    uint32_t unpackedSize;
    uint32_t packedSize;
    const BlockRecord* blocks;  // blockCount records
    bool refused;              // a fault of its own refuses the index (handed over only when
                               // every fault is asked for)
};

// What the caller keeps of the records. A false return stops the walk (memory ran out,
// say): the index then counts as refused, with no fault of its own.
class IndexVisitor {
public:
    virtual bool Header(const PackageHeader& header) {
        (void)header;
        return true;
    }
    virtual bool Entry(const IndexEntry& entry) = 0;
    virtual bool Free(const FreeRecord& span) = 0;

protected:
    ~IndexVisitor() = default;
};

enum class IndexFaults {
    kFirst,  // stop at the first fault that refuses the index (the library's open)
    kEvery,  // report every fault, going on where the bytes allow (zkpack verify)
};

struct IndexParse {
    PackageHeader header{};
    bool headerRead = false;  // the 48 bytes of the header were there (header holds them)
    bool accepted = false;    // the library opens it: every record there, no fault that
                              // refuses it, the visitor never stopped
    bool complete = false;    // every record the header announces was read
    bool trailing = false;    // bytes follow the last free record
    // The header size is 48, the entry area size what the entries take and every entry's
    // packed size what its blocks store (whether a name is listed twice is the caller's).
    bool recordsAgree = false;
    // kEvery: every fault, in file order (an entry's own after its fixed fields); kFirst:
    // the fault that stopped the walk, if any.
    std::vector<IndexFault> faults;
};

// The parser itself, fed the index's bytes in order: each call reads the records that lie
// whole in the bytes given and says how many bytes they took; the caller hands the rest
// again with the bytes that follow. last says that no bytes follow.
class PackageIndexParser final : public WindowReader {
public:
    PackageIndexParser(IndexFaults mode, IndexVisitor& visitor);
    ~PackageIndexParser();
    PackageIndexParser(const PackageIndexParser&) = delete;
    PackageIndexParser& operator=(const PackageIndexParser&) = delete;

    size_t Feed(const unsigned char* bytes, size_t size, bool last) override;
    bool Done() const override;  // stopped at a fault or by the visitor, or past the last byte
    // What the walk found; call once, when Done.
    IndexParse Result();

    // The bytes a caller must hand at once (unless they are the last) for every record to
    // fit: the largest entry record.
    static constexpr size_t kLargestRecord = EntryRecordSize(255, 0x7FFF);

private:
    class Walk;
    Walk* m_walk;
};

// The whole index at once.
IndexParse ParsePackageIndex(const unsigned char* bytes, size_t size, IndexFaults mode,
                             IndexVisitor& visitor);
// The index of an open file, read by position from its first byte to its length in windows
// (see ReadInWindows); a read that fails ends the bytes there.
IndexParse ParsePackageIndex(zkplat::ReadOnlyFile& file, IndexFaults mode, IndexVisitor& visitor);

#endif
