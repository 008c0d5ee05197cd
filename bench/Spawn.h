// Starting the programs that workloads run beside zkbench.
#ifndef ZKBENCH_SPAWN_H
#define ZKBENCH_SPAWN_H

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv (looked up in PATH) with its standard output thrown away; its process id, or
// -1 when it cannot be started.
pid_t SpawnQuietly(const std::vector<std::string>& argv);

#endif
