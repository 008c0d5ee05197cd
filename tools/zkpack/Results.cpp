/*
 * Words the tool's messages on standard error and pairs the fatal ones with their exit codes. Fail
 * and UsageError return the code they stand for, so a caller can report and return in one
 * statement; Warn returns nothing and lets the work go on.
 */
#include "Results.h"

#include <cstdio>
#include <cstring>

#include "Command.h"
#include "ZkPackage.h"

namespace {

struct ResultEntry {
    int code;
    const char* name;
};

// Searched from front to back by ResultName. A code without a row here still prints, but as a bare
// number.
const ResultEntry kResults[] = {
    {ZKPRESULT_OK, "ZKPRESULT_OK"},
    {ZKPRESULT_INVALIDARG, "ZKPRESULT_INVALIDARG"},
    {ZKPRESULT_OUTOFRANGE, "ZKPRESULT_OUTOFRANGE"},
    {ZKPRESULT_NOTFOUND, "ZKPRESULT_NOTFOUND"},
    {ZKPRESULT_OPENFAILED, "ZKPRESULT_OPENFAILED"},
    {ZKPRESULT_READFAILED, "ZKPRESULT_READFAILED"},
    {ZKPRESULT_WRITEFAILED, "ZKPRESULT_WRITEFAILED"},
    {ZKPRESULT_COMPRESSFAILED, "ZKPRESULT_COMPRESSFAILED"},
    {ZKPRESULT_BADFORMAT, "ZKPRESULT_BADFORMAT"},
    {ZKPRESULT_NOTOPEN, "ZKPRESULT_NOTOPEN"},
    {ZKPRESULT_FINISHED, "ZKPRESULT_FINISHED"},
    {ZKPRESULT_NOTREADY, "ZKPRESULT_NOTREADY"},
    {ZKPRESULT_BADBLOCK, "ZKPRESULT_BADBLOCK"},
    {ZKPRESULT_NOMEMORY, "ZKPRESULT_NOMEMORY"},
};

}  // namespace

std::string ResultName(int result) {
    for (const ResultEntry& entry : kResults)
        if (entry.code == result) return entry.name;
    return "ZKPRESULT(" + std::to_string(result) + ")";
}

// Translates the library's result code for the message only; the exit code is the same whatever
// the result.
int Fail(const std::string& file, const std::string& what, int result) {
    std::fprintf(stderr, "zkpack: %s: %s (%s)\n", file.c_str(), what.c_str(),
                 ResultName(result).c_str());
    return kExitFailure;
}

// Takes the error number as an argument, so the caller can save errno before another call changes
// it. Zero means no system reason is known and leaves the text as it is.
std::string WithReason(const std::string& what, int error) {
    return error == 0 ? what : what + ": " + std::strerror(error);
}

void Warn(const std::string& file, const std::string& what) {
    if (file.empty())
        std::fprintf(stderr, "zkpack: %s\n", what.c_str());
    else
        std::fprintf(stderr, "zkpack: %s: %s\n", file.c_str(), what.c_str());
}

// The command text opens the message and is repeated in the hint, so it must be what the user
// would type before --help.
int UsageError(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", command.c_str(), what.c_str(),
                 command.c_str());
    return kExitUsage;
}
