#include "ClientView.h"

#include "Command.h"
#include "Results.h"
#include "ZkPackage.h"

const std::vector<OptionDef> kClientViewOptions = {
    {"--dir1", true}, {"--dir2", true}, {"--open", true}, {"--game", true}};

bool SetUpPaks(const std::string& game, bool& allReady) {
    allReady = SetupPakManager(game.c_str());
    IPakPackManager* manager = PakPackManagerGet();
    if (!manager) {
        Fail(game, "the library is not initialised", ZKPRESULT_NOTREADY);
        return false;
    }
    if (!manager->IsSetUp()) {
        Fail(game + "/PXCategroy/pak_index.dat", "cannot read the category index", ZKPRESULT_OPENFAILED);
        return false;
    }
    if (!allReady)
        Fail(game + "/pak/localdownloadlist.dat", "cannot read the download list: no pak is ready",
             ZKPRESULT_OPENFAILED);
    return true;
}

int OpenClientView(const Options& options, ClientView& view) {
    view.dir1 = options.Has("--dir1") ? options.Value("--dir1") : ".";
    view.dir2 = options.Has("--dir2") ? options.Value("--dir2") : view.dir1;
    view.packages = options.Values("--open");
    ZkPackagesInit(view.dir1.c_str(), view.dir2.c_str());
    int status = kExitOk;
    for (const std::string& package : view.packages) {
        int result = ZkPackagesOpen(package.c_str());
        if (result != ZKPRESULT_OK) status = Fail(package, "cannot open the archive", result);
    }
    if (options.Has("--game")) {
        bool listRead = false;
        if (!SetUpPaks(options.Value("--game"), listRead)) status = kExitFailure;
    }
    return status;
}
