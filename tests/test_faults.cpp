// The platform layer's fault switch: which calls it counts and how a chosen call fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/platform.h"
#include "support/Faults.h"
#include "support/TempDir.h"

using namespace zkplat;

namespace {
// Checks the fault switch by arming it for some kinds of call, running the platform layer's file
// functions on temporary files and then reading faults::Calls and faults::Fired. The number given
// to Arm picks the one call that fails, 0 only counts, and ArmHook runs a function at the chosen
// call instead of failing it. Arming starts a new count and clears Fired, so cases can follow one
// another.
int g_hookRuns = 0;
void CountHook() { ++g_hookRuns; }
}  // namespace

TEST(FaultSwitch, SecondCallOfEachKindFailsAsTheRealCallWould) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    WriteFileBytes(path, "0123456789");
    FaultsOff off;
    // Opened for both reading and writing because the cases share this stream; those that read or
    // write seek first, so it does not matter where the one before stopped.
    FILE* stream = FileOpen(path.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    char buffer[16];
    // Each call returns true when it behaved as a successful call.
    struct Case {
        const char* name;
        FaultKind kind;
        std::function<bool()> call;
    } cases[] = {
        {"open", kFaultOpen,
         [&] {
             // A failed open gives null, and the && then skips the close.
             FILE* f = FileOpen(path.c_str(), "rb");
             return f && FileClose(f) == 0;
         }},
        {"read", kFaultRead,
         [&] { return FileSeek(stream, 0, SEEK_SET) == 0 && FileRead(buffer, 1, 8, stream) == 8; }},
        {"gets", kFaultRead,
         [&] { return FileSeek(stream, 0, SEEK_SET) == 0 && FileGets(buffer, 8, stream); }},
        // A stream that was read from needs a seek before it is written to.
        {"write", kFaultWrite,
         [&] { return FileSeek(stream, 0, SEEK_END) == 0 && FileWrite("abcdefgh", 1, 8, stream) == 8; }},
        {"flush", kFaultFlush, [&] { return FileFlush(stream) == 0; }},
        {"seek", kFaultSeek, [&] { return FileSeek(stream, 2, SEEK_SET) == 0; }},
        {"replace", kFaultReplace,
         [&] {
             // A successful replace takes "from" away, so each call has to create it again.
             WriteFileBytes(dir / "from", "x");
             return ReplaceFile((dir / "from").c_str(), (dir / "to").c_str());
         }},
        {"remove", kFaultRemove,
         [&] {
             WriteFileBytes(dir / "gone", "x");
             return RemoveFile((dir / "gone").c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only calls of the armed kind count, so the seeks of the read cases do not.
        faults::Arm(c.kind, 2);
        // Armed with 2, the switch lets the first call pass, fails the second and lets the third
        // pass again: the fault strikes once, while the count goes on to 3.
        EXPECT_TRUE(c.call());
        EXPECT_FALSE(faults::Fired());
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(faults::Fired());
        EXPECT_TRUE(c.call());
        EXPECT_EQ(faults::Calls(), 3u);
        faults::Disarm();
        // This fourth call comes after Disarm and is not counted, yet the total of 3 can still be
        // read.
        EXPECT_TRUE(c.call());
        EXPECT_EQ(faults::Calls(), 3u);
    }
    FileClose(stream);
}

TEST(FaultSwitch, ShortCountsMoveHalfTheItems) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    FaultsOff off;
    FILE* out = FileOpen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    faults::Arm(kFaultWrite, 1);
    // Four items of 2 bytes are asked for and half of them, 2 items or 4 bytes, are written, so
    // the file holds "abcd".
    EXPECT_EQ(FileWrite("abcdefgh", 2, 4, out), 2u);
    FileClose(out);
    EXPECT_EQ(ReadFileBytes(path), "abcd");

    FILE* in = FileOpen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[4] = {};
    faults::Arm(kFaultRead, 1);
    EXPECT_EQ(FileRead(buffer, 1, 4, in), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    FileClose(in);
}

TEST(FaultSwitch, MaskCountsAcrossKindsAndHookLetsTheCallProceed) {
    TempDir dir;
    const std::string path = dir / "f.bin";
    FaultsOff off;
    faults::Arm(kFaultOpen | kFaultWrite, 0);  // count only
    FILE* out = FileOpen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(FileWrite("ab", 1, 2, out), 2u);
    EXPECT_EQ(FileFlush(out), 0);  // not in the mask
    FileClose(out);
    EXPECT_EQ(faults::Calls(), 2u);
    EXPECT_FALSE(faults::Fired());

    g_hookRuns = 0;
    faults::ArmHook(kFaultAll, 1, CountHook);
    FILE* in = FileOpen(path.c_str(), "rb");
    EXPECT_NE(in, nullptr);
    EXPECT_EQ(g_hookRuns, 1);
    // Fired tells that the chosen call was reached, not that it failed: here the open succeeded.
    EXPECT_TRUE(faults::Fired());
    FileClose(in);
}
