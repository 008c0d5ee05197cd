// Checks a game directory as it is published: its manifest GAME/pak/manifest.txt, every file
// the manifest lists (there, with its size and SHA-256), the category index it names, and every
// pak of the index (listed in the manifest, a data pack that loads, holding exactly the
// files the index gives it, each of which inflates).
#ifndef ZKPACK_PAKSVERIFY_H
#define ZKPACK_PAKSVERIFY_H

#include <cstdint>
#include <string>
#include <vector>

struct PaksVerifyResult {
    std::vector<std::string> problems;  // one line each, naming the file
    size_t published = 0;               // files the manifest lists
    size_t paks = 0;                    // paks of the index
    size_t files = 0;                   // files of those paks
    uint64_t bytes = 0;                 // of the published files that were read
};

// True when nothing is wrong.
bool VerifyPaks(const std::string& game, PaksVerifyResult& result);

#endif
