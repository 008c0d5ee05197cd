// The layout of a game's paks, read from a layout file: a text file of lines
//   category ID     starts a category with that number
//   pak NAME.pak    starts a pak in the current category
//   PATH            a file, or every file below a directory, relative to the layout file's
//                   directory, that goes into the current pak under its normalised relative
//                   name (lower case, '/'); directories whose name begins with a dot are left out
// '#' starts a comment; blank lines are skipped; spaces around a line are dropped.
#ifndef ZKPACK_PAKLAYOUT_H
#define ZKPACK_PAKLAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

struct LayoutFile {
    std::string name;    // normalised, as the pak stores it and the index lists it
    std::string source;  // the file on disk
    uint64_t size;
};

struct LayoutPak {
    std::string name;  // NAME.pak, as the index writes it and the pak directory holds it
    int line;          // where the layout file starts it
    std::vector<LayoutFile> files;  // ascending byte order of name, each name once
};

struct LayoutCategory {
    uint32_t id;
    std::vector<LayoutPak> paks;
};

struct PakGameLayout {
    std::vector<LayoutCategory> categories;
    size_t PakCount() const;
};

// Whether name can be published as a pak: "NAME.pak" (the extension in any case, the only
// '.'), no directory part, no space, control character, '[', '#', ':' or '\\'; a client's
// download list and the publish manifest both hold it as it is.
bool IsPublishablePakName(const std::string& name);

// Reads the layout file and collects the files of its trees. False with error ("LAYOUT:LINE:
// what", or naming both sides of a clash) for a malformed line, a path that leaves the layout's
// directory or is not there, a pak name that cannot be published, and for what the pak system
// could not tell apart: two different file names with the same FileNameHash anywhere in the
// game, one name from two different files, a name held by two paks, and two pak names with the
// same FileNameHash or the same spelling but for case (the same pak file on some disks).
bool ReadPakLayout(const std::string& layoutFile, PakGameLayout& layout, std::string& error);

#endif
