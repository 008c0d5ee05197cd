/*
 * Walks a directory tree in-process or hands the job to du or cp, and reports a file count as the
 * work done. The walk counts files itself; the two commands only return the count they were given
 * once the child has exited with 0.
 */
#include "TreeWalks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <vector>

#include "Spawn.h"

namespace {
// Runs argv with its output thrown away; true when it exits with 0.
bool Run(const std::vector<std::string>& argv) {
    pid_t pid = SpawnQuietly(argv);
    if (pid < 0) return false;
    int status = 0;
    // A program missing from PATH ends here too, because the child then exits with 127.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

uint64_t WalkWithSizes(const std::string& top, uint64_t& bytes) {
    uint64_t files = 0;
    bytes = 0;
    // A stack of directories still to list replaces recursion.
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        std::string dir = pending.back();
        pending.pop_back();
        DIR* listing = opendir(dir.c_str());
        if (!listing) return 0;
        std::vector<std::string> names, dirs;
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool isDir = entry->d_type == DT_DIR;
            // Some file systems do not fill in the entry type, so it has to be asked for
            // separately.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            (isDir ? dirs : names).push_back(name);
        }
        closedir(listing);
        for (const std::string& name : names) {
            struct stat st;
            // One vanished or unreadable file fails the whole walk; bytes then holds a partial
            // sum.
            if (stat((dir + "/" + name).c_str(), &st) != 0) return 0;
            bytes += static_cast<uint64_t>(st.st_size);
            ++files;
        }
        // Pushed in reverse because the stack pops from the back: subdirectories a and b are
        // pushed as b, a, and a is walked first.
        for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) pending.push_back(dir + "/" + *it);
    }
    return files;
}

uint64_t DiskUsage(const std::string& top, uint64_t files) { return Run({"du", "-s", top}) ? files : 0; }

uint64_t CopyTree(const std::string& top, const std::string& destination, uint64_t files) {
    return Run({"cp", "-r", top, destination}) ? files : 0;
}
