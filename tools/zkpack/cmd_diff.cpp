// diff: the members added, removed and changed between two packages, for making patches.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "JsonWriter.h"
#include "MemberBytes.h"
#include "PackageRef.h"
#include "PackageScan.h"
#include "Progress.h"
#include "Results.h"

namespace {

using PackagePtr = std::unique_ptr<IZkPackage, PackageCloser>;

// Like diff(1): 0 when the packages hold the same members, 1 when they differ, 2 when
// one of them (or a member) could not be read.
constexpr int kDiffSame = 0, kDiffDiffer = 1, kDiffTrouble = 2;

// One of the two packages compared, filled by OpenSide. members holds plain pointers to what scan
// found, so scan must stay alive and unchanged for as long as members, or a Change made from it,
// is in use.
struct Side {
    PackageRef ref;
    PackageScan scan;
    std::map<std::string, const ScannedMember*> members;
    std::map<std::string, uint64_t> backed;
    PackagePtr package;
};

// Fills side in the order its parts depend on each other: the reference, the scan made from it,
// the two maps built from the scan, then the package object that LoadMember reads through. Returns
// false at the first step that fails, which RunDiff turns into status 2.
bool OpenSide(const std::string& argument, Side& side) {
    if (!ParsePackageRef(argument, side.ref) || !ScanPackageOrFail(side.ref, side.scan)) return false;
    side.members = MembersByName(side.scan);
    side.backed = BackedSizes(side.scan);
    side.package.reset(OpenPackageObject(side.ref, 0));
    return side.package != nullptr;
}

struct Change {
    char mark;  // '+' added (only in B), '-' removed (only in A), '~' changed
    std::string name;
    // Both pointers are borrowed from the two Sides, so a Change may not outlive them. For '~'
    // both are set.
    const ScannedMember* old;    // null when added
    const ScannedMember* now;    // null when removed
};

// Whether two members of the same size hold the same bytes; trouble is set (the failure
// printed) when either cannot be read.
bool SameBytes(Side& a, Side& b, const std::string& name, bool& trouble) {
    // Both members are held whole in memory at once. A false result alone does not mean that the
    // bytes differ: the caller has to look at trouble first.
    std::string left, right;
    int result = LoadMember(*a.package, name, a.backed, left);
    if (result != ZKPRESULT_OK) {
        Fail(a.ref.IndexPath(), "cannot read " + name, result);
        trouble = true;
        return false;
    }
    result = LoadMember(*b.package, name, b.backed, right);
    if (result != ZKPRESULT_OK) {
        Fail(b.ref.IndexPath(), "cannot read " + name, result);
        trouble = true;
        return false;
    }
    return left == right;
}

// Fills 13 columns either way, so the names stay in line when a side has no such member.
void PrintSize(const ScannedMember* member) {
    if (member)
        std::printf(" %12u", member->unpackedSize);
    else
        std::printf(" %12s", "-");
}

// The key is written even without a member, so each change object has both sizes. Null tells a
// missing member from an empty one, whose size is 0.
void JsonSize(JsonWriter& json, const char* key, const ScannedMember* member) {
    json.Key(key);
    if (member)
        json.Number(member->unpackedSize);
    else
        json.Null();
}

int RunDiff(const Options& options) {
    Side a, b;
    if (!OpenSide(options.Args()[0], a) || !OpenSide(options.Args()[1], b)) return kDiffTrouble;
    std::vector<Change> changes;
    bool trouble = false;
    size_t same = 0;
    auto ai = a.members.begin();
    auto bi = b.members.begin();
    // Both maps are in ascending byte order of the names: one walk merges them.
    while (ai != a.members.end() || bi != b.members.end()) {
        // The end tests come before the names are read, since an iterator at the end must not be
        // dereferenced. For example, with a and b in A, and b and c in B, the walk gives '-' for
        // a, compares the two b, then gives '+' for c.
        if (bi == b.members.end() || (ai != a.members.end() && ai->first < bi->first)) {
            changes.push_back({'-', ai->first, ai->second, nullptr});
            ++ai;
        } else if (ai == a.members.end() || bi->first < ai->first) {
            changes.push_back({'+', bi->first, nullptr, bi->second});
            ++bi;
        } else {
            // Different sizes settle it without reading: 10 bytes against 12 is a change at once.
            // Only equal sizes cost two loads.
            bool changed = ai->second->unpackedSize != bi->second->unpackedSize;
            if (!changed) {
                bool unreadable = false;
                changed = !SameBytes(a, b, ai->first, unreadable);
                // One unreadable member does not stop the walk; it is remembered here for the exit
                // status.
                trouble = trouble || unreadable;
                if (unreadable) changed = false;  // said as a failure, not as a change
            }
            if (changed)
                changes.push_back({'~', ai->first, ai->second, bi->second});
            else
                ++same;
            ++ai, ++bi;
        }
    }
    size_t counts[3] = {0, 0, 0};  // added, removed, changed
    // Two '+' and one '~' give {2, 0, 1}.
    for (const Change& change : changes) ++counts[change.mark == '+' ? 0 : change.mark == '-' ? 1 : 2];
    if (options.Has("--json")) {
        JsonWriter json;
        json.BeginObject().Field("old", a.ref.IndexPath()).Field("new", b.ref.IndexPath());
        json.Key("changes").BeginArray();
        for (const Change& change : changes) {
            json.BeginObject().Field("name", change.name).Field(
                "change", change.mark == '+' ? "added" : change.mark == '-' ? "removed" : "changed");
            JsonSize(json, "old_size", change.old);
            JsonSize(json, "new_size", change.now);
            json.EndObject();
        }
        json.EndArray()
            .Field("added", counts[0])
            .Field("removed", counts[1])
            .Field("changed", counts[2])
            .Field("same", same)
            .EndObject();
    } else {
        // The two leading spaces stand for the mark and the space PrintSize writes first, so the
        // headings end in the same columns as the sizes.
        if (options.Has("--long")) std::printf("  %12s %12s  %s\n", "old size", "new size", "name");
        for (const Change& change : changes) {
            std::printf("%c", change.mark);
            if (options.Has("--long")) {
                PrintSize(change.old);
                PrintSize(change.now);
                std::printf(" ");
            }
            // After the mark, this space puts the name at the third character in the short form.
            // The long form has already written one more space after the sizes.
            std::printf(" %s\n", change.name.c_str());
        }
    }
    // Trouble outranks differences: a run that found changes and also met an unreadable member
    // returns 2, not 1.
    if (trouble) return kDiffTrouble;
    return changes.empty() ? kDiffSame : kDiffDiffer;
}

}  // namespace

// RunDiff reads Args()[0] and Args()[1] without a check, so the two counts of 2 in this entry must
// stay in step with it.
const std::vector<Command>& DiffCommands() {
    static const std::vector<Command> commands = {
        {"diff",
         "PKG_A PKG_B [--long | --json]",
         "list the members added, removed and changed from PKG_A to PKG_B",
         "One line per name that differs, in ascending byte order of the names: '+ NAME' for a\n"
         "member only PKG_B holds, '- NAME' for one only PKG_A holds, '~ NAME' for one both\n"
         "hold with other bytes (members of the same size are inflated and compared). The\n"
         "name begins at the third character of the line (cut -c3-). --long (-l) puts the\n"
         "member's size in PKG_A and in PKG_B ('-' where it has none) before the name.\n"
         "--json: {\"old\", \"new\", \"changes\": [{\"name\", \"change\", \"old_size\",\n"
         "\"new_size\"}], \"added\", \"removed\", \"changed\", \"same\"} (change: added, removed\n"
         "or changed; a size is null where the package has no such member).\n"
         "Exit status, as diff(1)'s: 0 when the packages hold the same members with the same\n"
         "bytes, 1 when they differ, 2 when a package or a member cannot be read (the failure\n"
         "is printed, the rest is still listed).\n",
         {{"--long", false, "-l"}, {"--json", false}},
         2,
         2,
         RunDiff},
    };
    return commands;
}
