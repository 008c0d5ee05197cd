// Runs a program in a working directory and gives its exit code (255 for exit(-1)).
#ifndef ZK_TESTS_SUPPORT_RUNPROGRAM_H
#define ZK_TESTS_SUPPORT_RUNPROGRAM_H

#include <string>
#include <vector>

// Standard output goes to *out when out is given; standard error stays the caller's.
int RunProgram(const std::string& workDir, const std::string& program,
               const std::vector<std::string>& args, std::string* out = nullptr);

#endif
