/*
 * Runs a FUSE daemon as a child process and ties its mount to the object's lifetime. Start spawns
 * it and polls /proc/mounts until the mountpoint appears; Stop ends it, and does nothing when no
 * daemon runs, so Remount and the destructor can both call it.
 */
#include "FuseMount.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Spawn.h"

namespace {
// The spaces around the mountpoint pin the match to the whole field: /mnt/a does not match a line
// for /mnt/ab.
bool Mounted(const std::string& mountpoint) {
    std::ifstream mounts("/proc/mounts");
    std::string line;
    while (std::getline(mounts, line))
        if (line.find(" " + mountpoint + " fuse") != std::string::npos) return true;
    return false;
}
}  // namespace

std::string ZkpackBesideMe() {
    // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
    char self[PATH_MAX] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "zkpack";
    return std::filesystem::path(self).parent_path() / "zkpack";
}

FuseMount::FuseMount(const std::vector<std::string>& argv, const std::string& mountpoint)
    : m_argv(argv), m_point(mountpoint) {
    std::filesystem::create_directories(m_point);
    Start();
}

FuseMount::~FuseMount() { Stop(); }

bool FuseMount::Remount() {
    Stop();
    Start();
    return Ok();
}

void FuseMount::Start() {
    m_pid = SpawnQuietly(m_argv);
    for (int i = 0; i < 1000 && m_pid > 0 && !Mounted(m_point); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (m_pid > 0 && !Mounted(m_point))
        fprintf(stderr, "zkbench: %s did not mount %s\n", m_argv[0].c_str(), m_point.c_str());
}

void FuseMount::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // Waits until the daemon has exited before looking for a mount it left behind.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    if (Mounted(m_point)) {
        std::string command = "fusermount3 -u '" + m_point + "' || fusermount -u '" + m_point + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "zkbench: %s is still mounted\n", m_point.c_str());
    }
}

bool FuseMount::Ok() const { return m_pid > 0 && Mounted(m_point); }
