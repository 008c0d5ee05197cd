// The client's view that resolve, ls --view and mount work on: the base directories, the
// archives and the pak system of a game directory, set up through the library as a client
// sets itself up.
#ifndef ZKPACK_CLIENTVIEW_H
#define ZKPACK_CLIENTVIEW_H

#include <string>
#include <vector>

#include "Options.h"

struct ClientView {
    std::string dir1, dir2;
    std::vector<std::string> packages;  // opened with ZkPackagesOpen, in order
    bool opened = false;  // the library was initialised for the view (CloseClientView ends it)
};

// --dir1, --dir2, --open (repeatable) and --game.
extern const std::vector<OptionDef> kClientViewOptions;
// The help text of those options (a literal, to be joined to a command's own).
#define ZKPACK_CLIENT_VIEW_HELP                                                              \
    "The view: base directories D1 (default: the current directory) and D2 (default: D1;\n"  \
    "searched first), each PKG opened (a package name below them, or a .WDF/.DNP archive)\n" \
    "in order, and the pak system of game directory G.\n"

// Sets the library up from the options (D1 defaults to the current directory, D2 to D1).
// The library keeps the directory texts of view by pointer: view outlives its use. Every
// failure is printed: a base directory that does not exist, an archive that cannot be
// opened, a pak system that cannot be set up. kExitOk or kExitFailure; the view is usable
// when view.opened, which is false only when the sibling library is missing (the library
// would end the process on its first call, so nothing is called).
int OpenClientView(const Options& options, ClientView& view);
// Shuts the library down after a view that was opened.
void CloseClientView(ClientView& view);

// Whether the sibling library can be loaded from where the library looks for it, beside
// its own file; false with the path looked for printed.
bool SiblingAvailable();

// A name that ZkPackagesOpen gives the sibling library: ".WDF" or ".DNP", any case.
bool IsSiblingArchive(const std::string& name);

// Sets the pak system of a game directory up; false (printed) only when there is no pak
// table at all; allReady is false (printed) when the download list cannot be read.
bool SetUpPaks(const std::string& game, bool& allReady);

#endif
