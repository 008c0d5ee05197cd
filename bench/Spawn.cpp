/*
 * Forks a child that discards its standard output and becomes the given program; the caller has to
 * wait for the returned process.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <unistd.h>

pid_t SpawnQuietly(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(&a[0]);
    raw.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(raw[0], raw.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. A program that
    // cannot be executed therefore shows up as exit status 127, not as a pid of -1.
    _exit(127);
}
