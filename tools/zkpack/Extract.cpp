#include "Extract.h"

#include <cstdio>

#include "Command.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Results.h"
#include "ZkPackage.h"

int ExtractFiles(const std::string& source, const std::vector<std::string>& names,
                 const std::string& directory, const FileLoader& load) {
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
        std::string bytes;
        int result = load(name, bytes);
        if (result != ZKPRESULT_OK) {
            progress.Finish();
            status = Fail(source, "cannot read " + name, result);
            continue;
        }
        OutputFile out(directory + "/" + name);
        if (!out.Open() || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
            progress.Finish();
            status = Fail(directory + "/" + name, "cannot write the file", ZKPRESULT_WRITEFAILED);
            continue;
        }
        bytesDone += bytes.size();
        written.push_back(name);
    }
    progress.Finish();
    // One sync pass over the whole output, not one per file.
    if (!SyncOutputs(directory, written))
        return Fail(directory, "cannot sync the extracted files", ZKPRESULT_WRITEFAILED);
    std::printf("extracted %s to %s: %s\n", source.c_str(), directory.c_str(),
                progress.Summary(written.size(), bytesDone).c_str());
    return status;
}
