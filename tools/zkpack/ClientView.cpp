/*
 * Sets the library up the way the options ask and shuts it down again. OpenClientView looks for
 * the sibling library, checks the base directories, starts the library, opens the archives in
 * order and last sets up the paks. Failures after the first check are reported and gathered into
 * the status while the work goes on, so a view can be open and the call still return a failure.
 * CloseClientView goes by view.opened.
 */
#include "ClientView.h"

#include <algorithm>
#include <cctype>

#include "Command.h"
#include "Results.h"
#include "ZkPackage.h"
#include "bridge/SiblingPath.h"
#include "bridge/SiblingSymbols.h"
#include "common/paths.h"
#include "common/platform.h"

const std::vector<OptionDef> kClientViewOptions = {
    {"--dir1", true}, {"--dir2", true}, {"--open", true}, {"--game", true}};

bool IsSiblingArchive(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // Through unsigned char, because toupper is undefined for negative values other than EOF.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return tail == ".WDF" || tail == ".DNP";
}

bool SiblingAvailable() {
    char found[kMaxPath];
    std::string path = SiblingLibraryPath(found) ? found : kSiblingFileName;
    void* sibling = zkplat::LibraryLoad(path.c_str());
    if (sibling) {
        // Loaded only to see that it can be; the handle is given back at once.
        zkplat::LibraryFree(sibling);
        return true;
    }
    Fail(path, "the sibling library cannot be loaded; the client's view needs it beside the library",
         ZKPRESULT_NOTREADY);
    return false;
}

bool SetUpPaks(const std::string& game, bool& allReady) {
    allReady = SetupPakManager(game.c_str());
    IPakPackManager* manager = PakPackManagerGet();
    if (!manager) {
        Fail(game, "the library is not initialised", ZKPRESULT_NOTREADY);
        return false;
    }
    // An unreadable index fails the call; an unreadable download list, below, only leaves allReady
    // false.
    if (!manager->IsSetUp()) {
        Fail(game + "/PXCategroy/pak_index.dat", "cannot read the category index", ZKPRESULT_OPENFAILED);
        return false;
    }
    if (!allReady)
        Fail(game + "/pak/localdownloadlist.dat", "cannot read the download list: no pak is ready",
             ZKPRESULT_OPENFAILED);
    return true;
}

namespace {

// The library opens a package that is not there as an empty one; a fresh package object on
// the same base directories tells.
int ProbePackage(const std::string& name) {
    IZkPackage* probe = ZkPackageCreate();
    if (!probe) return ZKPRESULT_NOMEMORY;
    int result = probe->OpenPackage(name.c_str(), 0);
    probe->Release();
    return result;
}

}  // namespace

int OpenClientView(const Options& options, ClientView& view) {
    view.dir1 = options.Has("--dir1") ? options.Value("--dir1") : ".";
    view.dir2 = options.Has("--dir2") ? options.Value("--dir2") : view.dir1;
    view.packages = options.Values("--open");
    if (!SiblingAvailable()) return kExitFailure;
    int status = kExitOk;
    for (const std::string* dir : {&view.dir1, &view.dir2}) {
        zkplat::PathInfo info;
        // Compares addresses first, so only the second turn is skipped: a missing directory that
        // serves as both is reported once.
        if (dir == &view.dir2 && view.dir2 == view.dir1) continue;
        if (!zkplat::FindFirst(dir->c_str(), &info) || !info.isDirectory)
            status = Fail(*dir, "no such base directory", ZKPRESULT_NOTFOUND);
    }
    ZkPackagesInit(view.dir1.c_str(), view.dir2.c_str());
    view.opened = true;
    for (const std::string& package : view.packages) {
        int result = ZkPackagesOpen(package.c_str());
        // An OK from ZkPackagesOpen does not prove that a package exists, so it is opened once
        // more on its own; sibling archives go by the first result.
        if (result == ZKPRESULT_OK && !IsSiblingArchive(package)) result = ProbePackage(package);
        if (result != ZKPRESULT_OK) status = Fail(package, "cannot open the archive", result);
    }
    if (options.Has("--game")) {
        bool listRead = false;
        if (!SetUpPaks(options.Value("--game"), listRead)) status = kExitFailure;
    }
    return status;
}

void CloseClientView(ClientView& view) {
    if (view.opened) ZkPackagesShutdown();
    // A second call then does nothing.
    view.opened = false;
}
