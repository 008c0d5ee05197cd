// Names of results and the one form of a failure message: "zkpack: FILE: WHAT (RESULT)".
#ifndef ZKPACK_RESULTS_H
#define ZKPACK_RESULTS_H

#include <string>

// "ZKPRESULT_OPENFAILED" for 4; codes outside the enum (a sibling library's own) as
// "ZKPRESULT(42)".
std::string ResultName(int result);

// Prints the failure on standard error and returns kExitFailure.
int Fail(const std::string& file, const std::string& what, int result);
// A usage error: prints it with a hint to --help and returns kExitUsage.
int UsageError(const std::string& command, const std::string& what);

#endif
