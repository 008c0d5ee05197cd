#include "package/PackageIndexParser.h"

#include <cstring>
#include <utility>

#include "common/ByteCursor.h"

// Reads one record at a time from a cursor over the bytes given; a record that is not
// whole there is read again from the next call's bytes, unless they were the last (then it
// is cut short). Nothing about a record is reported before all of it is there.
class PackageIndexParser::Walk {
public:
    Walk(IndexFaults mode, IndexVisitor& visitor) : m_every(mode == IndexFaults::kEvery), m_visitor(visitor) {}

    size_t Feed(const unsigned char* bytes, size_t size, bool last) {
        size_t used = 0;
        while (m_state != State::kDone) {
            if (m_state == State::kTrailing) return used + Trailing(size - used, last);
            ByteCursor in(bytes + used, size - used);
            const Step step = Next(in, last);
            if (step == Step::kMore) break;
            used += in.At();
            m_at += in.At();
        }
        return used;
    }
    bool Done() const { return m_state == State::kDone; }
    IndexParse Result() {
        m_parse.accepted = m_parse.complete && !m_stopped && !m_refused;
        return std::move(m_parse);
    }

private:
    enum class State { kHeader, kEntries, kFree, kTrailing, kDone };
    enum class Step { kRead, kMore };

    Step Next(ByteCursor& in, bool last) {
        switch (m_state) {
        case State::kHeader:
            return Header(in, last);
        case State::kEntries:
            return m_number < m_parse.header.entryCount ? Entry(in, last) : EndOfEntries();
        case State::kFree:
            return FreeRecord(in, last);
        case State::kTrailing:
        case State::kDone:
            break;
        }
        return Step::kRead;
    }

    // Records a fault; false when the walk stops here (a fault that refuses the index, and
    // only the first fault is asked for).
    bool Fault(IndexFault fault) {
        const bool refuses = fault.refuses;
        if (refuses) m_refused = m_entryRefused = true;
        if (m_every || refuses) m_parse.faults.push_back(std::move(fault));
        return m_every || !refuses;
    }
    Step Finish() {
        m_state = State::kDone;
        return Step::kRead;
    }
    // A fault after which nothing can be read.
    Step Stop(IndexFault fault) {
        fault.refuses = true;
        Fault(std::move(fault));
        return Finish();
    }
    // The visitor or a fault ended the walk.
    Step Stopped() {
        m_stopped = true;
        return Finish();
    }

    Step Header(ByteCursor& in, bool last) {
        const unsigned char* head = in.Take(kIndexHeaderSize);
        if (!head && !last) return Step::kMore;
        if (!head) return Stop({IndexFaultKind::kHeaderCut, true, 0, 0, 0, in.Left(), kIndexHeaderSize, {}});
        unsigned char raw[kIndexHeaderSize];
        memcpy(raw, head, sizeof raw);
        PackageHeader& header = m_parse.header;
        header.Decode(raw);
        m_parse.headerRead = true;
        if (!header.MagicMatches()) return Stop({IndexFaultKind::kBadMagic, true, 0, 0, 0, 0, 0, {}});
        if (header.headerSize != kIndexHeaderSize)
            Fault({IndexFaultKind::kHeaderSize, false, 0, 0, 0, header.headerSize, kIndexHeaderSize, {}});
        if (!m_visitor.Header(header)) return Stopped();
        m_state = State::kEntries;
        return Step::kRead;
    }

    Step EndOfEntries() {
        const PackageHeader& header = m_parse.header;
        const uint64_t area = m_at - kIndexHeaderSize;
        m_parse.recordsAgree = m_packedAgree && header.headerSize == kIndexHeaderSize && area == header.entryAreaSize;
        if (area != header.entryAreaSize)
            Fault({IndexFaultKind::kEntryArea, false, 0, 0, 0, header.entryAreaSize, area, {}});
        m_state = State::kFree;
        m_number = 0;
        return Step::kRead;
    }

    Step Entry(ByteCursor& in, bool last) {
        const uint32_t number = m_number;
        const size_t at = m_at;
        const unsigned char* length = in.Take(1);
        const unsigned char* name = length ? in.Take(*length) : nullptr;
        const unsigned char* fixed = name ? in.Take(kEntryFixedSize) : nullptr;
        PackageEntry decoded{};
        if (fixed) decoded.DecodeFixed(fixed);
        const size_t count = decoded.blockCount > 0 ? static_cast<size_t>(decoded.blockCount) : 0;
        const unsigned char* records = fixed ? in.Take(kBlockRecordSize * count) : nullptr;
        if (!records && !last && (!fixed || decoded.blockCount >= 0)) return Step::kMore;
        if (!fixed) return Stop({IndexFaultKind::kEntryCut, true, number, 0, at, 0, 0, {}});
        IndexEntry entry{number, at, reinterpret_cast<const char*>(name), *length, decoded.blockCount,
                         decoded.unpackedSize, decoded.packedSize, nullptr, false};
        auto shown = [&] { return std::string(entry.name, entry.nameLength); };  // for faults only
        m_entryRefused = false;
        if (entry.nameLength == 0 && !Fault({IndexFaultKind::kEmptyName, true, number, 0, at, 0, 0, {}}))
            return Stopped();
        if (entry.blockCount < 0) return Stop({IndexFaultKind::kNegativeBlocks, true, number, 0, at, 0, 0, shown()});
        if (!records) return Stop({IndexFaultKind::kBlocksCut, true, number, 0, at, 0, 0, shown()});
        auto fault = [&](IndexFaultKind kind, bool refuses, size_t block, uint64_t value, uint64_t expected) {
            return Fault({kind, refuses, number, static_cast<uint32_t>(block), at, value, expected, shown()});
        };
        const uint64_t needed = (static_cast<uint64_t>(entry.unpackedSize) + kBlockSize - 1) / kBlockSize;
        if (count != needed && !fault(IndexFaultKind::kBlockCount, false, 0, count, needed)) return Stopped();
        if (m_blocks.size() < count) m_blocks.resize(count);
        uint64_t unpacked = 0, packed = 0;
        for (size_t k = 0; k < count; ++k) {
            BlockRecord& block = m_blocks[k];
            block.Decode(records + k * kBlockRecordSize);
            unpacked += block.unpackedSize;
            packed += block.storedSize;
            // Above the block buffers the library cannot read the block; a block of no bytes,
            // or a short one before the last, it reads, but no writer makes one.
            if ((block.storedSize > kPackedCapacity || block.storedSize == 0) &&
                !fault(IndexFaultKind::kStoredSize, block.storedSize > kPackedCapacity, k, block.storedSize, 0))
                return Stopped();
            const bool lastBlock = k + 1 == count;
            if ((block.unpackedSize > kBlockSize || (!lastBlock && block.unpackedSize != kBlockSize)) &&
                !fault(IndexFaultKind::kBlockHolds, block.unpackedSize > kBlockSize, k, block.unpackedSize, 0))
                return Stopped();
        }
        if (unpacked != entry.unpackedSize && !fault(IndexFaultKind::kUnpackedSum, true, 0, unpacked, entry.unpackedSize))
            return Stopped();
        if (packed != entry.packedSize) {
            m_packedAgree = false;
            fault(IndexFaultKind::kPackedSum, false, 0, packed, entry.packedSize);
        }
        entry.blocks = m_blocks.data();
        entry.refused = m_entryRefused;
        ++m_number;
        return m_visitor.Entry(entry) ? Step::kRead : Stopped();
    }

    // Bytes after the last free record: all of them are counted when every fault is asked
    // for; otherwise the first one ends the walk. Returns the bytes taken.
    size_t Trailing(size_t size, bool last) {
        m_trailing += size;
        m_parse.trailing = m_trailing != 0;
        if (m_every ? !last : !m_parse.trailing && !last) return size;
        if (m_parse.trailing) Fault({IndexFaultKind::kTrailing, false, 0, 0, m_trailingAt, m_trailing, 0, {}});
        Finish();
        return size;
    }

    Step FreeRecord(ByteCursor& in, bool last) {
        const uint32_t count = m_parse.header.freeCount;
        if (m_number == count) {
            m_parse.complete = true;
            m_state = State::kTrailing;
            m_trailingAt = m_at;
            return Step::kRead;
        }
        const unsigned char* record = in.Take(kFreeRecordSize);
        if (!record && !last) return Step::kMore;
        if (!record) return Stop({IndexFaultKind::kFreeCut, true, m_number, 0, m_at, 0, count, {}});
        ::FreeRecord span;
        span.Decode(record);
        ++m_number;
        return m_visitor.Free(span) ? Step::kRead : Stopped();
    }

    const bool m_every;
    IndexVisitor& m_visitor;
    IndexParse m_parse;
    State m_state = State::kHeader;
    uint64_t m_at = 0;         // bytes of the index read so far
    uint32_t m_number = 0;     // the entry or free record read next
    uint64_t m_trailing = 0;   // bytes after the last free record
    uint64_t m_trailingAt = 0;
    bool m_packedAgree = true;
    bool m_stopped = false;
    bool m_refused = false;             // a fault so far refuses the index
    bool m_entryRefused = false;        // one of the entry being read does
    std::vector<BlockRecord> m_blocks;  // the records of the entry being read
};

PackageIndexParser::PackageIndexParser(IndexFaults mode, IndexVisitor& visitor) : m_walk(new Walk(mode, visitor)) {}

PackageIndexParser::~PackageIndexParser() { delete m_walk; }

size_t PackageIndexParser::Feed(const unsigned char* bytes, size_t size, bool last) {
    return m_walk->Feed(bytes, size, last);
}

bool PackageIndexParser::Done() const { return m_walk->Done(); }

IndexParse PackageIndexParser::Result() { return m_walk->Result(); }

IndexParse ParsePackageIndex(const unsigned char* bytes, size_t size, IndexFaults mode,
                             IndexVisitor& visitor) {
    PackageIndexParser parser(mode, visitor);
    parser.Feed(bytes, size, true);
    return parser.Result();
}

IndexParse ParsePackageIndex(zkplat::ReadOnlyFile& file, IndexFaults mode, IndexVisitor& visitor) {
    PackageIndexParser parser(mode, visitor);
    auto readAt = [&file](void* buffer, size_t size, uint64_t offset) { return file.ReadAt(buffer, size, offset); };
    const int64_t length = file.Length();  // the window need hold no more than the file
    const uint64_t limit = length < 0 ? UINT64_MAX : static_cast<uint64_t>(length);
    if (!ReadInWindows(readAt, 0, limit, PackageIndexParser::kLargestRecord, parser))
        return IndexParse{};  // nothing read, no fault found
    return parser.Result();
}
