/*
 * Builds a quoted shell command that enters the working directory and runs the program with its
 * output redirected to a file there, then turns the shell's status into an exit code.
 */
#include "support/RunProgram.h"

#include <cstdlib>

#include "support/TempDir.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

int RunProgram(const std::string& workDir, const std::string& program,
               const std::vector<std::string>& args, std::string* out) {
    std::string outFile = workDir + "/program.out";
    std::string command = "cd " + Quoted(workDir) + " && " + Quoted(program);
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " > " + Quoted(outFile);
    int status = std::system(command.c_str());
    if (out) *out = ReadFileBytes(outFile);
#if defined(_WIN32)
    // Keeps the low byte, so exit(-1) gives 255 as on POSIX.
    return status & 0xFF;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
