// Switches the library's syncs off for one side of the build workload, so that their cost
// shows against the same build without them, measured in turns in one run. Counts every
// sync the library asks for either way.
#ifndef ZKBENCH_SYNCSWITCH_H
#define ZKBENCH_SYNCSWITCH_H

namespace syncswitch {

// While off, a sync returns success at once without reaching the disk.
void SetEnabled(bool on);
// Syncs asked for (files and directories) since zkbench started.
unsigned long long Count();

}  // namespace syncswitch

#endif
