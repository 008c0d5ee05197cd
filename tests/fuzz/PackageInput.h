// The package targets' input: a 4-byte little-endian length L, L bytes of index file, then
// the data file.
#ifndef ZK_TESTS_FUZZ_PACKAGEINPUT_H
#define ZK_TESTS_FUZZ_PACKAGEINPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds an input from the two files.
std::string PackageInput(const std::string& index, const std::string& data);
// Writes the input's two files as dir/<name>.zpi and dir/<name>.zpd; returns the index.
std::string WritePackageInput(const std::string& dir, const std::string& name, const uint8_t* data,
                              size_t size);
// The member names as the index lays its records out (the reader decides what to accept;
// this walk only finds the names to ask for).
std::vector<std::string> NamesInIndex(const std::string& index);

#endif
