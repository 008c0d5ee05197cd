// The write paths that the fault and power-cut tests put through every failing call or cut:
// each with the state before it and the state it leaves once complete.
#ifndef ZK_TESTS_SUPPORT_WRITESCENARIOS_H
#define ZK_TESTS_SUPPORT_WRITESCENARIOS_H

#include <functional>
#include <string>
#include <vector>

#include "support/Contents.h"

class IZkPackage;

// Builds a package "pkg" in the current directory from files written there.
void BuildPackage(const Contents& members);

// One write operation on a package open read-write; returns its first failure code.
struct PackageScenario {
    const char* name;
    Contents before;
    Contents after;
    std::function<void()> prepare;  // files the operation reads, written once "pkg" exists
    std::function<int(IZkPackage*)> run;
};

// Builds "pkg" as the scenario has it before, then writes the files its operation reads.
void SetScene(const PackageScenario& s);

// Add a new member, replace one, add a tree, remove one and save, compact a package with
// free spans in name order and in the data file's order.
std::vector<PackageScenario> PackageWriteScenarios();

// Runs the scenario with the n-th file call of the kinds in faults (zkplat::kFault*)
// failing, n = 1, 2, ... until a run hits no fault, and checks every run: a failure is
// reported (with reportedAs, or with any failure when reportedAs is ZKPRESULT_OK) and the
// package holds its members as before or as after, byte for byte. Returns the number of
// faults injected.
unsigned FailEachCallInTurn(const PackageScenario& s, unsigned faults, int reportedAs);

// A data pack "p.pak" saved into a directory.
struct PackScenario {
    const char* name;
    bool reload;      // the pack is loaded from the target it is saved over
    Contents before;  // empty: no target file before the save
    Contents removed;
    Contents queued;
    Contents after;
};

// A save over the pack's own file and a save to a new target.
std::vector<PackScenario> PackSaveScenarios();

class IDataPack;
// Sets the scene in directory out (below the current directory, where the sources are
// written): the target as before, then a pack named "p.pak" loaded from it if the
// scenario says so, with its removals and queued files; the caller saves and releases it.
IDataPack* PreparePackSave(const PackScenario& s, const std::string& out);

// How the target in out differs from the state before the save ("" when it matches; with
// no target before, whether one exists).
std::string PackDiffersFromBefore(const PackScenario& s, const std::string& out);

// The same for a data pack save: it returns false and leaves the target as before or as
// after, or (mayRecover: when the save may write the target itself after a refused
// replace) returns true with the new pack in place; no temporary file is left.
unsigned FailEachCallInTurn(const PackScenario& s, unsigned faults, bool mayRecover);

#endif
