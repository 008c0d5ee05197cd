#include "OutputFile.h"

#include <set>

#include "common/platform.h"
#include "pak/PakPaths.h"

// A directory made is on the disk only once the directory that holds its name is synced:
// without that, everything later written below it could vanish in a power cut.
bool MakeParentDirectories(const std::string& path, bool syncEach) {
    bool ok = true;
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string directory = path.substr(0, slash);
        // Fails harmlessly where the directory exists.
        if (zkplat::MakeDirectory(directory.c_str()) && syncEach &&
            !zkplat::SyncParentDirectory(directory.c_str()))
            ok = false;
    }
    return ok;
}

OutputFile::OutputFile(std::string path, std::string temporary)
    : m_path(std::move(path)), m_temporary(std::move(temporary)) {}

OutputFile::~OutputFile() {
    if (!m_committed) Discard();
}

void OutputFile::Discard() {
    m_file.reset();
    zkplat::RemoveFile(m_temporary.c_str());
}

bool OutputFile::Open() {
    MakeParentDirectories(m_path, false);  // SyncOutputs makes them durable
    m_file = zkplat::OpenWritable(m_temporary.c_str(), zkplat::WriteMode::kCreate);
    return m_file != nullptr;
}

bool OutputFile::Write(const void* data, size_t size) {
    return m_file && m_file->Append(data, size);
}

bool OutputFile::Commit() {
    if (!m_file) return false;
    bool closed = m_file->Close();  // flushes first
    m_file.reset();
    if (!closed || !zkplat::RenameOver(m_temporary.c_str(), m_path.c_str())) {
        Discard();
        return false;
    }
    m_committed = true;
    return true;
}

bool SyncOutputs(const std::string& directory, const std::vector<std::string>& names) {
    bool ok = true;
    std::set<std::string> directories{directory};
    for (const std::string& name : names) {
        ok = zkplat::SyncFileAt((directory + "/" + name).c_str()) && ok;
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            directories.insert(directory + "/" + name.substr(0, slash));
    }
    // The names in each directory, then the directory's own name in its parent.
    for (const std::string& d : directories) ok = zkplat::SyncParentDirectory((d + "/").c_str()) && ok;
    return zkplat::SyncParentDirectory(directory.c_str()) && ok;
}

// The library's rule keeps a name inside the directory it is joined to; extraction also
// refuses what would write elsewhere on some system (':', '\\') or onto a directory
// itself (empty and "." components).
bool IsSafeMemberName(const std::string& name) {
    if (!IsNameInsideDirectory(name.c_str()) || name.find_first_of(":\\") != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end == start || name.compare(start, end - start, ".") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool WriteToStdout(const void* data, size_t size) {
    zkplat::SetBinaryMode(stdout);
    return (size == 0 || zkplat::FileWrite(data, 1, size, stdout) == size) &&
           zkplat::FileFlush(stdout) == 0;
}
