// zkpack: builds, lists, reads, verifies and compacts packages and data packs, shows a
// game directory's pak table and resolves names as a client would.
#include "Command.h"

int main(int argc, char** argv) { return RunCommand("zkpack", TopCommands(), argc - 1, argv + 1); }
