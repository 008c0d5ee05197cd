// A FUSE file system that zkbench mounts for a workload: its daemon runs in the foreground
// as a process of its own (as a user runs it) until the object ends it.
#ifndef ZKBENCH_FUSEMOUNT_H
#define ZKBENCH_FUSEMOUNT_H

#include <sys/types.h>

#include <string>
#include <vector>

class FuseMount {
public:
    // Runs argv (the daemon and its arguments, mountpoint among them) and waits up to five
    // seconds for mountpoint to be mounted.
    FuseMount(const std::vector<std::string>& argv, const std::string& mountpoint);
    ~FuseMount();  // SIGTERM, then an unmount if the daemon left the mount behind
    // Ends the daemon and starts it again, so that the kernel holds nothing of the file
    // system yet (no entries, attributes, listings or pages); false if it did not mount.
    bool Remount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool Ok() const;
    std::string Path(const std::string& name) const { return m_point + "/" + name; }

private:
    void Start();
    void Stop();

    std::vector<std::string> m_argv;
    std::string m_point;
    pid_t m_pid = -1;
};

// zkpack beside this zkbench (the one the build made).
std::string ZkpackBesideMe();

#endif
