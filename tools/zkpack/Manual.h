// zkpack's manual page, made from the same command tables as --help.
#ifndef ZKPACK_MANUAL_H
#define ZKPACK_MANUAL_H

#include <vector>

#include "Command.h"

// Writes the page (roff, section 1) to standard output.
void PrintManual(const std::vector<const Command*>& commands,
                 const std::vector<const Command*>& packCommands,
                 const std::vector<const Command*>& paksCommands);

#endif
