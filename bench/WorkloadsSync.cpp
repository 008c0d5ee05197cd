// zkpack sync of a 1 GiB tree against zkpack create of it, on the same workers (-j, the
// thread count): the tree unchanged, and with 1 % of its files changed (same size, other
// bytes) before each pass. zkpack is the one built beside zkbench. The tree and its package
// are made in a directory of their own and removed after.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Random.h"
#include "Series.h"
#include "Workloads.h"

namespace fs = std::filesystem;

namespace {

// zkpack beside this program.
std::string ZkpackPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "zkpack").string();
}

bool Run(const std::string& command) { return system(command.c_str()) == 0; }

}  // namespace

void RunSync(Bench& b) {
    const DataSet& d = b.data;
    const std::string zkpack = ZkpackPath();
    if (zkpack.empty() || !fs::exists(zkpack)) {
        b.report.Note("sync: skipped, no zkpack beside zkbench");
        return;
    }
    const int files = b.config.quick ? 1024 : 4096;  // of 256 KiB: 1 GiB (quick: 256 MiB)
    const size_t fileSize = 256 * 1024;
    const std::string root = d.work + "/sync", tree = root + "/tree", package = root + "/pkg";
    std::error_code ec;
    fs::remove_all(root, ec);
    Random r(b.config.seed + 4);
    std::vector<std::string> paths;
    bool made = true;
    for (int i = 0; i < files && made; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/d%02d/f%05d.bin", i % 64, i);
        paths.push_back(tree + name);
        fs::create_directories(fs::path(paths.back()).parent_path());
        std::vector<unsigned char> bytes = MixedBytes(fileSize, r);
        FILE* f = fopen(paths.back().c_str(), "wb");
        made = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f && fclose(f) != 0) made = false;
    }
    if (!made) {
        b.report.Note("sync: the tree could not be made");
        fs::remove_all(root, ec);
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(files) * fileSize;
    const std::string jobs = std::to_string(b.config.threads);
    const std::string quoted = " '" + package + "' -C '" + tree + "' .";
    auto create = [&] {
        fs::remove(package + ".zpi");
        fs::remove(package + ".zpd");
        return Run("'" + zkpack + "' create -q -j " + jobs + quoted) ? bytes : 0;
    };
    auto sync = [&] { return Run("'" + zkpack + "' sync -q -j " + jobs + quoted) ? bytes : 0; };
    // 1 % of the files get another first byte before each pass (every pass leaves the package
    // holding the tree, so each sync finds exactly these changed).
    auto change = [&] {
        for (size_t i = 0; i < paths.size(); i += 100) {
            FILE* f = fopen(paths[i].c_str(), "r+b");
            if (!f) continue;
            int c = fgetc(f);
            fseek(f, 0, SEEK_SET);
            fputc(c ^ 0x5a, f);
            fclose(f);
        }
    };
    Series s("sync");
    s.Add(true, "create", bytes, 1e-6, create);
    s.Add(true, "sync-unchanged", bytes, 1e-6, sync);
    s.Add(true, "sync-changed", bytes, 1e-6, sync, false, change);
    s.Run(b.config.slowRounds);
    b.report.Note("sync: a tree of " + std::to_string(files) + " files of 256 KiB (" + std::to_string(bytes >> 20) +
                  " MiB), create and sync with -j " + jobs + "; 1 % changed: every hundredth file, same size");
    AddRows(b, s,
            {
                {"sync, tree unchanged", "MB/s of tree", "sync-unchanged", "zkpack create", "create",
                 "sync-unchanged-vs-create", 4},
                {"sync, 1 % of files changed", "MB/s of tree", "sync-changed", "zkpack create", "create",
                 "sync-changed-vs-create", 3},
            });
    fs::remove_all(root, ec);
}
