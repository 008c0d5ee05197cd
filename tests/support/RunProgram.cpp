#include "support/RunProgram.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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
#if defined(_WIN32)
    // cmd changes the drive only with /d, and wants backslashes in the program's path.
    std::string windowsProgram = program;
    for (char& c : windowsProgram)
        if (c == '/') c = '\\';
    std::string command = "cd /d " + Quoted(workDir) + " && " + Quoted(windowsProgram);
#else
    std::string command = "cd " + Quoted(workDir) + " && " + Quoted(program);
#endif
    for (const std::string& a : args) command += " " + Quoted(a);
    command += " > " + Quoted(outFile);
    int status = std::system(command.c_str());
    if (out) {
        std::ifstream in(outFile);  // as text, the way the program wrote it
        std::ostringstream text;
        text << in.rdbuf();
        *out = text.str();
    }
#if defined(_WIN32)
    return status & 0xFF;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
