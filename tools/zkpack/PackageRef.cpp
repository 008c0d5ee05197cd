/*
 * Turns a package argument into a directory and a name, opens the package through the library, and
 * works out from the files alone which index such an open would read. ParsePackageRef fills the
 * PackageRef that the other steps take; OpenPackageObject points the library at its directory
 * before it creates or opens by name. The base directory is one setting for the whole program, so
 * the last one set applies to every later library call. ScanPackageOrFail goes through
 * JudgeWaitingIndex and IndexTheOpenReads first, so that it reads the same index as an open.
 */
#include "PackageRef.h"

#include <cerrno>
#include <cstring>

#include "PackageScan.h"
#include "Results.h"
#include "common/paths.h"

namespace {

bool EndsWith(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    // The size test comes first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The library keeps the directory texts by pointer; they live as long as the program.
std::string g_baseDirectory;

}  // namespace

void UseBaseDirectory(const std::string& directory) {
    if (!g_baseDirectory.empty() && g_baseDirectory == directory) return;
    // Assigning may move or overwrite the text the library points to, so the pointers must be
    // handed over again right after.
    g_baseDirectory = directory;
    // Not ZkPackagesInit: that initialises the library, which needs the sibling library.
    ZkPackagesSetBaseDirs(g_baseDirectory.c_str(), g_baseDirectory.c_str());
}

bool ParsePackageRef(const std::string& argument, PackageRef& ref) {
    ref.given = argument;
    size_t slash = argument.find_last_of('/');
    // "pak/foo.zpi" gives "pak", "foo" gives "." and "/foo" gives "/", where the plain substr
    // would leave an empty directory.
    ref.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : argument.substr(0, slash);
    std::string base = slash == std::string::npos ? argument : argument.substr(slash + 1);
    char normal[kMaxPath] = {0};
    if (base.size() >= kMaxPath || !NormalizePath(normal, base.c_str())) {
        Fail(argument, "not a package name (DIR/NAME, DIR/NAME.zpi or DIR/NAME.zpd)",
             ZKPRESULT_INVALIDARG);
        return false;
    }
    ref.name = normal;
    // Only one extension is dropped: "a.zpi.zpd" becomes "a.zpi", which the check below refuses,
    // and a bare ".zpd" becomes empty.
    if (EndsWith(ref.name, ".zpi") || EndsWith(ref.name, ".zpd"))
        ref.name.resize(ref.name.size() - 4);
    // The library cuts a package path at its first ".zpd" or ".zpi", wherever it is.
    std::string path = ref.directory + "/" + ref.name;
    if (ref.name.empty() || path.find(".zpd") != std::string::npos ||
        path.find(".zpi") != std::string::npos) {
        Fail(argument, "a package path may hold \".zpd\" or \".zpi\" only as its extension",
             ZKPRESULT_INVALIDARG);
        return false;
    }
    return true;
}

IZkPackage* OpenPackageObject(const PackageRef& ref, int mode, bool create,
                              const PackageRef* shown) {
    UseBaseDirectory(ref.directory);
    IZkPackage* package = ZkPackageCreate();
    if (!package) {
        Fail(ref.given, "cannot make a package object", ZKPRESULT_NOMEMORY);
        return nullptr;
    }
    // Cleared so that an error left by an earlier call is not reported as the reason, and copied
    // before later calls can change it.
    errno = 0;
    int result = create ? package->CreatePackage(ref.name.c_str())
                        : package->OpenPackage(ref.name.c_str(), mode);
    int error = errno;
    if (result != ZKPRESULT_OK) {
        const PackageRef& named = shown ? *shown : ref;
        // An open that fails may be a damaged index, which no system error explains.
        Fail(create ? named.IndexPath() : ref.IndexPath(),
             create ? WithReason("cannot create the package", error) : "cannot open the package",
             result);
        package->Release();
        return nullptr;
    }
    return package;
}

namespace {
// Whether the index at path describes the whole data file of ref with its blocks in order.
bool DescribesData(const std::string& path, const PackageRef& ref, BlockOrder order) {
    PackageScan scan;
    // A negative length must be ruled out before the cast, which would make it a huge one.
    return ScanPackage(path, ref.DataPath(), scan) && scan.dataLength >= 0 &&
           DescribesWholeDataFile(ShapeOf(scan), static_cast<uint64_t>(scan.dataLength), order);
}
}  // namespace

WaitingIndexFate JudgeWaitingIndex(const PackageRef& ref) {
    const std::string waiting = ref.IndexPath() + ".NEW";
    const bool waitingExists = QueryPathInfo(waiting.c_str(), nullptr, nullptr);
    const bool dataCopyExists =
        waitingExists && QueryPathInfo((ref.DataPath() + ".NEW").c_str(), nullptr, nullptr);
    // Each test runs only if the ones before it leave the question open, so without a waiting
    // index nothing is scanned. The waiting index may list its blocks in any order, the current
    // one only in name order.
    const bool waitingDescribes = waitingExists && !dataCopyExists &&
                                  DescribesData(waiting, ref, BlockOrder::kAnyOrder);
    const bool currentDescribes =
        waitingDescribes && DescribesData(ref.IndexPath(), ref, BlockOrder::kNameOrder);
    return FateOfWaitingIndex(waitingExists, dataCopyExists, waitingDescribes, currentDescribes);
}

std::string IndexTheOpenReads(const PackageRef& ref, WaitingIndexFate fate) {
    return fate == WaitingIndexFate::kTakesPlace ? ref.IndexPath() + ".NEW" : ref.IndexPath();
}

bool ScanPackageOrFail(const PackageRef& ref, PackageScan& scan) {
    const std::string index = IndexTheOpenReads(ref, JudgeWaitingIndex(ref));
    if (ScanPackage(index, ref.DataPath(), scan) && scan.complete) return true;
    Fail(index, scan.damage.empty() ? "cannot read the index" : scan.damage.front(),
         ZKPRESULT_OPENFAILED);
    return false;
}
