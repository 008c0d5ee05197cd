/*
 * Fills a root directory with source trees and the packages, ZIP archives and paks made from them,
 * and records in a DataSet the names the workloads ask for. MakeDataSet lays out the directories,
 * enters the source root and runs the Make steps in turn, stopping at the first that fails. The
 * steps share one Random, so their order decides the contents of later files, and the g_listOnly
 * switch, which lets them collect names without writing files or archives. BuildPackage relies on
 * the current directory that MakeDataSet sets.
 */
#include "DataSet.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "ZkPackage.h"
#include "Random.h"
#include "PakIndexWriter.h"

namespace fs = std::filesystem;

namespace {

// The buffer cuts the result to 63 characters, and each format must take exactly one int:
// "f%05d.dat" with 7 gives f00007.dat.
std::string Numbered(const char* format, int n) {
    char buf[64];
    snprintf(buf, sizeof buf, format, n);
    return buf;
}

// Set when an earlier run left a complete data set in the directory: only the names are
// listed again (they do not depend on the random contents).
bool g_listOnly = false;

// The file is closed even after a short write, and a failed close counts as a failure because
// buffered bytes may be written only then.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// A file of size bytes of mixed content.
bool MakeFile(const std::string& path, size_t size, Random& r) {
    if (g_listOnly) return true;
    return WriteFile(path, MixedBytes(size, r));
}

bool Fail(const std::string& what) {
    fprintf(stderr, "zkbench: cannot make the data set: %s\n", what.c_str());
    return false;
}

// Runs "zip -3" in the source root; the archive lands in the zip directory.
bool Zip(const DataSet& data, const std::string& archive, const std::string& paths) {
    if (g_listOnly) return true;
    // Run from the source root, zip stores relative names equal to the package member names. paths
    // stays unquoted so that several names become separate arguments, as big.zip needs; a name in
    // it must therefore hold no spaces or shell characters.
    std::string cmd = "cd '" + data.src + "' && zip -3 -r -q '" + data.zip + "/" + archive + "' " + paths;
    return system(cmd.c_str()) == 0;
}

// Deals the files out to the thread groups in turn: with 8 groups, file 10 becomes
// st/d2/f00010.dat. The same trees are packed twice, once whole and once as a package per group,
// so a name in groupNames is a member both of the small package and of its group's package.
bool MakeSmallFiles(const Config& c, DataSet& d, Random& r) {
    d.groupNames.assign(c.threadGroups, {});
    for (int g = 0; g < c.threadGroups; ++g) fs::create_directories(d.src + Numbered("/st/d%d", g));
    for (int i = 0; i < c.smallFiles; ++i) {
        int g = i % c.threadGroups;
        std::string name = Numbered("st/d%d/", g) + Numbered("f%05d.dat", i);
        if (!MakeFile(d.src + "/" + name, r.Between(1024, 16384), r)) return Fail(name);
        d.smallNames.push_back(name);
        d.groupNames[g].push_back(name);
        d.buildInputs.push_back(d.src + "/" + name);
    }
    if (!Zip(d, "small.zip", "st")) return Fail("small.zip");
    if (g_listOnly) return true;
    if (!BuildPackage(DataSet::SmallPackage(), {"st"})) return Fail("small package");
    for (int g = 0; g < c.threadGroups; ++g)
        if (!BuildPackage(DataSet::GroupPackage(g), {Numbered("st/d%d", g)})) return Fail("group package");
    return true;
}

bool MakeBigMembers(const Config& c, DataSet& d, Random& r) {
    fs::create_directories(d.src + "/big");
    fs::create_directories(d.src + "/sr");
    if (!MakeFile(d.src + "/" + d.bigName, c.bigBytes, r)) return Fail(d.bigName);
    if (!MakeFile(d.src + "/" + d.readsName, c.readsBytes, r)) return Fail(d.readsName);
    d.buildInputs.push_back(d.src + "/" + d.bigName);
    if (!Zip(d, "big.zip", d.bigName + " " + d.readsName)) return Fail("big.zip");
    if (!g_listOnly && !BuildPackage(DataSet::BigPackage(), {d.bigName, d.readsName}))
        return Fail("big package");
    return true;
}

// Members of one size in one package, for the thread workloads: directory dir of the
// source tree, 1,000 files a subdirectory.
bool MakeMemberPackage(const std::string& package, const std::string& dir, int count, size_t size,
                       std::vector<std::string>& names, DataSet& d, Random& r) {
    for (int i = 0; i < count; ++i) {
        // Integer division picks the subdirectory, which is made when its first file comes up: i =
        // 2345 gives d02/f02345.dat, and d02 was created at i = 2000.
        std::string sub = dir + Numbered("/d%02d", i / 1000);
        if (i % 1000 == 0 && !g_listOnly) fs::create_directories(d.src + "/" + sub);
        std::string name = sub + Numbered("/f%05d.dat", i);
        if (!MakeFile(d.src + "/" + name, size, r)) return Fail(name);
        names.push_back(name);
    }
    if (!g_listOnly && !BuildPackage(package, {dir})) return Fail(package);
    return true;
}

// One tree of tiny files, renamed for each package so that every package (and archive)
// holds names of its own.
bool MakeLookupPackages(const Config& c, DataSet& d) {
    fs::create_directories(d.src + "/lk");
    std::vector<unsigned char> tiny(64, 'x');
    for (int i = 0; i < c.lookupMembers && !g_listOnly; ++i)
        if (!WriteFile(d.src + Numbered("/lk/f%05d.dat", i), tiny)) return Fail("lookup tree");
    for (int p = 0; p < c.lookupPackages && !g_listOnly; ++p) {
        // Renaming the one tree saves writing lookupMembers files again for each package: lk
        // becomes lk00, is archived and packed, and turns back into lk.
        std::string dir = Numbered("lk%02d", p);
        fs::rename(d.src + "/lk", d.src + "/" + dir);
        bool ok = Zip(d, dir + ".zip", dir) && BuildPackage(DataSet::LookupPackage(p), {dir});
        // Renamed back before ok is looked at, so that lk is in place for the next package and
        // also after a failure.
        fs::rename(d.src + "/" + dir, d.src + "/lk");
        if (!ok) return Fail(dir);
    }
    // Hits and misses all name the last package's directory, lk15 with 16 packages. The lookup
    // tree holds only f names, so a miss shares its directory with real members and differs only
    // in the file name.
    std::string last = Numbered("lk%02d", c.lookupPackages - 1);
    for (int i = 0; i < c.lookupMembers; ++i) {
        d.lookupHits.push_back(last + Numbered("/f%05d.dat", i));
        d.lookupMisses.push_back(last + Numbered("/m%05d.dat", i));
    }
    return true;
}

bool MakeLooseFiles(const Config& c, DataSet& d, Random& r) {
    fs::create_directories(d.base + "/loose");
    for (int i = 0; i < c.looseFiles; ++i) {
        std::string name = Numbered("loose/f%05d.dat", i);
        if (!MakeFile(d.base + "/" + name, 4096, r)) return Fail(name);
        d.looseNames.push_back(name);
    }
    return true;
}

// Loose files stored in mixed case ("Mixed/Case/F00000.Dat"), asked as the host writes
// them; and two trees nine directories deep (one in lower case, one in mixed case), each
// level beside 20 siblings and the last holding 1,000 files, under which names are missing.
bool MakeCaseTrees(const Config& c, DataSet& d, Random& r) {
    fs::create_directories(d.base + "/Mixed/Case");
    for (int i = 0; i < c.looseFiles; ++i) {
        std::string stored = Numbered("Mixed/Case/F%05d.Dat", i);
        if (!MakeFile(d.base + "/" + stored, 4096, r)) return Fail(stored);
        d.mixedNames.push_back(Numbered("mixed/case/f%05d.dat", i));
        d.mixedPaths.push_back(d.base + "/" + stored);
    }
    std::vector<unsigned char> tiny(64, 'x');
    for (bool mixed : {false, true}) {
        std::string dir = mixed ? "Deep2" : "deep", asked = mixed ? "deep2" : "deep";
        // Levels 0 to 7 each add a directory, so dir ends at level7; level 8 only adds the
        // siblings there. Creating the siblings also creates dir itself, and asked follows the
        // same path in lower case for both trees.
        for (int level = 0; level <= 8; ++level) {
            for (int s = 0; s < 20 && !g_listOnly; ++s)
                fs::create_directories(d.base + "/" + dir + Numbered(mixed ? "/Side%02d" : "/side%02d", s));
            if (level < 8) {
                dir += Numbered(mixed ? "/Level%d" : "/level%d", level);
                asked += Numbered("/level%d", level);
            }
        }
        for (int i = 0; i < 1000 && !g_listOnly; ++i)
            if (!WriteFile(d.base + "/" + dir + Numbered(mixed ? "/F%04d.Dat" : "/f%04d.dat", i), tiny))
                return Fail("deep tree");
        std::vector<std::string>& misses = mixed ? d.deepMixedMisses : d.deepMisses;
        for (int i = 0; i < c.lookupMembers; ++i) misses.push_back(asked + Numbered("/m%05d.dat", i));
    }
    return true;
}

// Makes each pak from its own source files and, in step with it, the category index, the download
// list and the name lists: pakFiles[p] holds the member names of pakNames[p]. In list-only mode no
// pack is created and the function returns before the index and the list are written.
bool MakePaks(const Config& c, DataSet& d, Random& r) {
    fs::create_directories(d.game + "/PXCategroy");
    fs::create_directories(d.game + "/pak");
    PakIndexWriter index;
    index.Category(1);
    std::string list;
    for (int p = 0; p < c.paks; ++p) {
        std::string pakName = Numbered("p%03d.pak", p);
        std::vector<std::string> files;
        index.Pak(pakName);
        std::string dir = Numbered("pk/p%03d", p);
        fs::create_directories(d.src + "/" + dir);
        IDataPack* pack = !g_listOnly ? DataPackCreate() : nullptr;
        if (pack) pack->SetName(pakName.c_str());
        for (int f = 0; f < c.filesPerPak; ++f) {
            std::string name = dir + Numbered("/f%02d.dat", f);
            std::string source = d.src + "/" + name;
            if (!MakeFile(source, r.Between(1024, 16384), r)) return Fail(name);
            if (pack && !pack->AddFile(name.c_str(), source.c_str())) return Fail("AddFile " + name);
            files.push_back(name);
            index.File(name);
        }
        if (pack) {
            // The result is kept so that the pack is released before a failed save returns.
            bool saved = pack->SavePack((d.game + "/pak/").c_str());
            pack->Release();
            if (!saved) return Fail("SavePack " + pakName);
        }
        list += pakName + "[1]\n";
        d.pakNames.push_back(pakName);
        d.pakFiles.push_back(files);
    }
    if (g_listOnly) return true;
    std::string bytes = index.Bytes();
    if (!WriteFile(d.game + "/PXCategroy/pak_index.dat", {bytes.begin(), bytes.end()}))
        return Fail("pak_index.dat");
    FILE* f = fopen((d.game + "/pak/localdownloadlist.dat").c_str(), "w");
    if (!f) return Fail("localdownloadlist.dat");
    fputs(list.c_str(), f);
    fclose(f);
    return true;
}

}  // namespace

std::string DataSet::GroupPackage(int i) { return Numbered("pkg/t%d", i); }
std::string DataSet::LookupPackage(int i) { return Numbered("pkg/lk%02d", i); }

// The first failing step turns ok false and the later ones are skipped, but a package that was
// created is released either way. The name is resolved against the current directory, so
// MakeDataSet must have entered src first: pkg/big is then created as ../base/pkg/big.
bool BuildPackage(const std::string& name, const std::vector<std::string>& paths) {
    IZkPackage* pkg = ZkPackageCreate();
    // Built from the source root: the base directory is its sibling.
    bool ok = pkg && pkg->CreatePackage(("../base/" + name).c_str()) == ZKPRESULT_OK;
    for (size_t i = 0; ok && i < paths.size(); ++i) ok = pkg->AddPath(paths[i].c_str()) == ZKPRESULT_OK;
    if (ok) ok = pkg->SaveIndex() == ZKPRESULT_OK;
    if (pkg) pkg->Release();
    return ok;
}

// Expects a DataSet with empty lists, since the steps append to them. Reuse needs the same Config
// sizes as the run that made the files: the marker is empty, and the names are listed from c
// alone.
bool MakeDataSet(const Config& c, DataSet& d, bool reuse) {
    // Made absolute before chdir, after which a relative root would point elsewhere.
    d.root = fs::absolute(c.root).string();
    d.src = d.root + "/src";
    d.base = d.root + "/base";
    d.zip = d.root + "/zip";
    d.game = d.root + "/game";
    d.work = d.root + "/work";
    d.otherBase = d.root + "/base1";
    for (const std::string& dir : {d.src, d.base + "/pkg", d.otherBase, d.zip, d.game, d.work})
        fs::create_directories(dir);
    // Members are named by the paths given to AddPath, so packages are built from here.
    if (chdir(d.src.c_str()) != 0) return Fail("cannot enter " + d.src);
    ZkPackagesInit(d.base.c_str(), d.base.c_str());
    std::string done = d.root + "/made";
    g_listOnly = reuse && fs::exists(done);
    Random r(c.seed);
    bool ok = MakeSmallFiles(c, d, r) && MakeBigMembers(c, d, r) && MakeLookupPackages(c, d) &&
              MakeLooseFiles(c, d, r) && MakeCaseTrees(c, d, r) && MakePaks(c, d, r) &&
              MakeMemberPackage(DataSet::TinyPackage(), "tm", c.tinyMembers, 100, d.tinyNames, d, r) &&
              MakeMemberPackage(DataSet::PagePackage(), "pm", c.pageMembers, 4096, d.pageNames, d, r);
    // Written last and only when each step succeeded, since a later run with reuse takes this file
    // as the sign of a complete data set.
    if (ok && !g_listOnly) WriteFile(done, {});
    return ok;
}
