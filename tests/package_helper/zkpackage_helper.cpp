// Helper of the format cross-check: writes a package from a tree, or dumps members of one.
//   zkpackage_helper write OUTDIR SRCDIR      package OUTDIR/pack of SRCDIR's "assets" tree
//   zkpackage_helper read PKGDIR OUTDIR NAME...  OUTDIR/<i>.bin for each member NAME
//   zkpackage_helper add PKGDIR PATH...   package PKGDIR/pack of the files, by AddPath in order
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/BaseDirs.h"
#include "package/CZkPackage.h"

namespace {
int Fail(const char* what, int result) {
    fprintf(stderr, "zkpackage_helper: %s failed (%d)\n", what, result);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage", 0);
    std::string mode = argv[1], packageDir = argv[2];
    SetBaseDirs(packageDir.c_str(), packageDir.c_str());
    CZkPackage package;
    if (mode == "write") {
        if (chdir(argv[3]) != 0) return Fail("chdir", 0);
        int r = package.CreatePackage("pack");
        if (r == ZKPRESULT_OK) r = package.AddPath("assets");
        if (r == ZKPRESULT_OK) r = package.SaveIndex();
        return r == ZKPRESULT_OK ? 0 : Fail("write", r);
    }
    if (mode == "add") {
        int r = package.CreatePackage("pack");
        for (int i = 3; r == ZKPRESULT_OK && i < argc; ++i) r = package.AddPath(argv[i]);
        if (r == ZKPRESULT_OK) r = package.SaveIndex();
        return r == ZKPRESULT_OK ? 0 : Fail("add", r);
    }
    if (mode != "read") return Fail("mode", 0);
    int r = package.OpenPackage("pack", 0);
    if (r != ZKPRESULT_OK) return Fail("open", r);
    if (package.GetFileCount() != argc - 4) return Fail("member count", package.GetFileCount());
    for (int i = 4; i < argc; ++i) {
        unsigned long size = 0;
        if (!package.CheckFile(argv[i], &size)) return Fail(argv[i], 0);
        std::vector<char> bytes(size + 1);
        r = package.LoadFile(argv[i], bytes.data(), &size);
        if (r != ZKPRESULT_OK) return Fail(argv[i], r);
        std::string path = std::string(argv[3]) + "/" + std::to_string(i - 4) + ".bin";
        FILE* out = fopen(path.c_str(), "wb");
        if (!out || fwrite(bytes.data(), 1, size, out) != size || fclose(out) != 0)
            return Fail(path.c_str(), 0);
    }
    return 0;
}
