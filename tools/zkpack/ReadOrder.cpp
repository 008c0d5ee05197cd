/*
 * Loads a list of member names, sorts input files by it and measures how well an existing package
 * follows it. The three functions share ReadOrder, whose map gives a name's index in the vector;
 * that index serves as the sort rank.
 */
#include "ReadOrder.h"

#include <algorithm>

#include "Options.h"
#include "Results.h"
#include "common/paths.h"

bool LoadReadOrder(const std::string& path, ReadOrder& order) {
    std::vector<std::string> lines;
    if (!ReadNameList(path, lines)) return false;
    order.path = path;
    for (std::string& name : lines) {
        // Rewritten in place before it becomes a key, so spellings that normalise alike count as
        // one name.
        NormalizePath(&name[0], name.c_str());
        // emplace refuses a name already there, so the first line wins and indexes stay dense: a,
        // b, a, c gives a = 0, b = 1, c = 2. The names are appended, so order should come in
        // empty.
        if (order.position.emplace(name, order.names.size()).second) order.names.push_back(name);
    }
    return true;
}

void ApplyReadOrder(const ReadOrder& order, std::vector<SourceFile>& files) {
    // One past the last listed index, so unlisted files sort behind. With the list b, a, the files
    // x, a, y, b become b, a, x, y.
    const size_t unlisted = order.names.size();
    std::vector<bool> held(order.names.size(), false);
    auto rank = [&order, unlisted](const SourceFile& file) {
        auto found = order.position.find(file.name);
        return found == order.position.end() ? unlisted : found->second;
    };
    for (const SourceFile& file : files)
        if (rank(file) != unlisted) held[rank(file)] = true;
    // Stable: the unlisted files keep the tree's order, and files of one name the order
    // given, so that the last still replaces the others.
    std::stable_sort(files.begin(), files.end(),
                     [&rank](const SourceFile& a, const SourceFile& b) { return rank(a) < rank(b); });
    for (size_t i = 0; i < order.names.size(); ++i)
        if (!held[i]) Warn(order.path, "no input holds " + order.names[i] + "; left out of the order");
}

OrderReading MeasureReadOrder(const ReadOrder& order, const PackageScan& scan) {
    std::unordered_map<std::string, const ScannedMember*> members;
    for (const ScannedMember& member : scan.members) members[member.name] = &member;  // the later record wins
    OrderReading reading;
    reading.names = order.names.size();
    bool started = false;
    uint64_t end = 0;  // where the last member read ended
    for (const std::string& name : order.names) {
        auto found = members.find(name);
        if (found == members.end()) continue;
        ++reading.held;
        const ScannedMember& member = *found->second;
        // Counted as held, but without a block it has no offset, so the next step starts from the
        // member before it.
        if (member.blocks.empty()) continue;
        for (const BlockRecord& block : member.blocks) reading.bytes += block.storedSize;
        uint64_t start = member.blocks.front().offset;
        // The first member read has nothing before it and makes no step. If one ends at 150 and
        // the next starts at 400, 250 bytes are skipped; going from an end at 500 to a start at
        // 200 counts 300 backward.
        if (started) {
            ++reading.steps;
            if (start == end) {
                ++reading.inSequence;
            } else if (start > end) {
                ++reading.skips;
                reading.skipped += start - end;
            } else {
                ++reading.backward;
                reading.backwardBytes += end - start;
            }
        }
        started = true;
        // Widened before adding, so that the sum is not formed in a narrower type.
        end = uint64_t(member.blocks.back().offset) + member.blocks.back().storedSize;
    }
    return reading;
}
