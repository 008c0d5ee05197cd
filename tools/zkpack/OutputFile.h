// Files that extract writes: each goes to a temporary file and takes the target's place only
// once it is complete, so a failure never leaves a partial file under the member's name.
// SyncOutputs makes them durable in one pass at the end.
#ifndef ZKPACK_OUTPUTFILE_H
#define ZKPACK_OUTPUTFILE_H

#include <memory>
#include <string>
#include <vector>

#include "common/platform_files.h"

class OutputFile {
public:
    // temporary is where the file is written until Commit (on the target's file system).
    OutputFile(std::string path, std::string temporary);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the missing parent directories and opens the temporary file.
    bool Open();
    bool Write(const void* data, size_t size);
    // Flushes, closes and moves the temporary file to the target (not yet synced).
    bool Commit();

private:
    void Discard();

    std::string m_path;
    std::string m_temporary;
    std::unique_ptr<zkplat::WritableFile> m_file;
    bool m_committed = false;
};

// Forces the committed files directory/name to the disk, with the names of the
// directories that hold them (down from directory's own); false if any sync fails.
bool SyncOutputs(const std::string& directory, const std::vector<std::string>& names);

// Makes every missing directory on the way to the file at path, each one durable (the
// directory that holds its name synced) unless syncEach is false; false when a sync fails.
// A directory that cannot be made shows when the file is written.
bool MakeParentDirectories(const std::string& path, bool syncEach = true);

// Whether a member name, joined below the extraction directory, stays inside it: relative,
// made of non-empty components none of which is "." or "..", and free of ':' (a drive).
bool IsSafeMemberName(const std::string& name);

// Writes the bytes to standard output in binary mode; false when the write fails.
bool WriteToStdout(const void* data, size_t size);

#endif
