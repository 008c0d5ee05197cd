// Names of results and the one form of a failure message: "zkpack: FILE: WHAT (RESULT)",
// and of a warning: "zkpack: FILE: WHAT".
#ifndef ZKPACK_RESULTS_H
#define ZKPACK_RESULTS_H

#include <string>

// "ZKPRESULT_OPENFAILED" for 4; codes outside the enum (a sibling library's own) as
// "ZKPRESULT(42)".
std::string ResultName(int result);

// Prints the failure on standard error and returns kExitFailure.
int Fail(const std::string& file, const std::string& what, int result);
// WHAT, then ": " and the system's reason for error (an errno value) when it is not 0.
std::string WithReason(const std::string& what, int error);
// Prints a warning on standard error ("zkpack: WHAT" when file is empty).
void Warn(const std::string& file, const std::string& what);
// A usage error: prints it with a hint to --help and returns kExitUsage.
int UsageError(const std::string& command, const std::string& what);

#endif
