/*
 * Shrinks data sets and rounds for a quick run; fields not assigned here keep their values.
 */
#include "Config.h"

void Config::MakeQuick() {
    quick = true;
    rounds = 3;
    slowRounds = 2;
    bigBytes = 16u << 20;
    smallFiles = 4000;
    readsBytes = 1u << 20;
    lookupMembers = 1000;
    looseFiles = 500;
    paks = 48;
    filesPerPak = 20;
    tinyMembers = 4000;
    pageMembers = 2000;
}
