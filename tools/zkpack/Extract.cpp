#include "Extract.h"

#include <cstdio>

#include "Command.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Results.h"
#include "ZkPackage.h"
#include "common/platform.h"

namespace {

// A private directory inside the target for the file being written: made fresh (making a
// directory fails on anything that exists, a symbolic link included), so that its one
// short temporary name can neither collide with a member nor pass the name limit.
class StagingDirectory {
public:
    explicit StagingDirectory(const std::string& target) {
        if (!MakeParentDirectories(target + "/x")) return;
        for (int n = 0; n < 1000 && m_name.empty(); ++n) {
            std::string name = ".zkpack-extract-" + std::to_string(n);
            if (zkplat::MakeDirectory((target + "/" + name).c_str())) {
                m_name = name;
                m_path = target + "/" + name;
            }
        }
    }
    ~StagingDirectory() {
        if (!m_path.empty()) zkplat::RemoveEmptyDirectory(m_path.c_str());
    }
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    bool Made() const { return !m_path.empty(); }
    const std::string& Name() const { return m_name; }
    std::string Temporary() const { return m_path + "/part"; }

private:
    std::string m_name;
    std::string m_path;
};

// The first path below directory, on the way to name, that is a symbolic link; empty when
// none is. Writing through one would land outside the directory.
std::string SymbolicLinkOnTheWay(const std::string& directory, const std::string& name) {
    for (size_t end = name.find('/');; end = name.find('/', end + 1)) {
        std::string path = directory + "/" + name.substr(0, end);
        if (zkplat::IsSymbolicLink(path.c_str())) return path;
        if (end == std::string::npos) return std::string();
    }
}

}  // namespace

int ExtractFiles(const std::string& source, const std::vector<std::string>& names,
                 const std::string& directory, const FileLoader& load) {
    // "-" reads as standard output elsewhere; a directory of that name is ./-.
    if (directory == "-")
        return Fail(directory, "not a directory to extract to (cat writes a member to standard "
                               "output; ./- names a directory '-')",
                    ZKPRESULT_INVALIDARG);
    StagingDirectory staging(directory);
    if (!staging.Made())
        return Fail(directory, "cannot make a temporary directory there", ZKPRESULT_WRITEFAILED);
    Progress progress("file", names.size(), 0);
    int status = kExitOk;
    uint64_t bytesDone = 0;
    std::vector<std::string> written;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        progress.Update(i, bytesDone, name);
        if (!IsSafeMemberName(name)) {
            progress.Finish();
            status = Fail(source, name + " would land outside " + directory + "; not extracted",
                          ZKPRESULT_INVALIDARG);
            continue;
        }
        if (name.compare(0, staging.Name().size() + 1, staging.Name() + "/") == 0 ||
            name == staging.Name()) {
            progress.Finish();
            status = Fail(source, name + " would land in the temporary directory; not extracted",
                          ZKPRESULT_INVALIDARG);
            continue;
        }
        std::string link = SymbolicLinkOnTheWay(directory, name);
        if (!link.empty()) {
            progress.Finish();
            status = Fail(link, "is a symbolic link; " + name + " not extracted",
                          ZKPRESULT_INVALIDARG);
            continue;
        }
        std::string bytes;
        int result = load(name, bytes);
        if (result != ZKPRESULT_OK) {
            progress.Finish();
            status = Fail(source, "cannot read " + name, result);
            continue;
        }
        OutputFile out(directory + "/" + name, staging.Temporary());
        if (!out.Open() || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
            progress.Finish();
            status = Fail(directory + "/" + name, "cannot write the file", ZKPRESULT_WRITEFAILED);
            continue;
        }
        bytesDone += bytes.size();
        written.push_back(name);
        if (Verbose()) std::printf("%s\n", name.c_str());
    }
    progress.Finish();
    // One sync pass over the whole output, not one per file.
    if (!SyncOutputs(directory, written))
        return Fail(directory, "cannot sync the extracted files", ZKPRESULT_WRITEFAILED);
    if (!Quiet()) std::printf("extracted %s to %s: %s\n", source.c_str(), directory.c_str(),
                progress.Summary(written.size(), bytesDone).c_str());
    return status;
}
