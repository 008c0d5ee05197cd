// A game client beside zkpack paks fetch: it sets the pak system up as soon as the category
// index is on disk, then calls RefreshDownloadedPaks in a loop and reads every file of each
// pak that became ready, checking it byte for byte against the source tree that the paks
// were built from. A file of a pak that is not ready must not read at all.
//
//   fetch_client GAME SOURCE NAMES SECONDS
//
// NAMES lists the files (one relative name a line, as the paks store them) below SOURCE.
// Exit status 0 once every file was read and matched (each read twice: when its pak became
// ready and again at the end), 1 on a mismatch, 2 when SECONDS pass first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZkPackage.h"

namespace {

using Clock = std::chrono::steady_clock;

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool Exists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// Reads name through the file API and compares it with its source; prints what differs.
bool ReadsAsSource(const std::string& name, const std::string& source) {
    void* data = nullptr;
    unsigned long size = 0;
    int result = ZkFDump(name.c_str(), data, size);
    if (result != ZKPRESULT_OK) {
        std::fprintf(stderr, "fetch_client: %s: its pak is ready, but ZkFDump gives %d\n",
                     name.c_str(), result);
        return false;
    }
    std::string want;
    bool same = ReadWhole(source, want) && want.size() == size &&
                want.compare(0, want.size(), static_cast<const char*>(data), size) == 0;
    if (!same)
        std::fprintf(stderr, "fetch_client: %s: %lu bytes read differ from the %zu of %s\n",
                     name.c_str(), size, want.size(), source.c_str());
    ZkFUndump(data);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fetch_client GAME SOURCE NAMES SECONDS\n");
        return 2;
    }
    const std::string game = argv[1], source = argv[2];
    const auto deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    std::vector<std::string> names;
    {
        std::ifstream list(argv[3]);
        for (std::string line; std::getline(list, line);)
            if (!line.empty()) names.push_back(line);
    }
    static const std::string kBase = ".";  // no loose files here: every name is a pak's
    ZkPackagesInit(kBase.c_str(), kBase.c_str());
    while (!Exists(game + "/PXCategroy/pak_index.dat")) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "fetch_client: no category index arrived\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SetupPakManager(game.c_str());  // false while the download list is not there yet
    std::set<size_t> verified;
    std::set<int> readyPaks;
    int refreshes = 0, arrivals = 0;
    while (verified.size() < names.size()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "fetch_client: %zu of %zu files read when the time ran out\n",
                         verified.size(), names.size());
            return 2;
        }
        int made = RefreshDownloadedPaks();
        if (made < 0) {
            std::fprintf(stderr, "fetch_client: RefreshDownloadedPaks says the pak system is not set up\n");
            return 1;
        }
        ++refreshes;
        if (made > 0) ++arrivals;
        for (size_t i = 0; i < names.size(); ++i) {
            if (verified.count(i)) continue;
            bool ready = false;
            int pak = FindPakOfFile(names[i].c_str(), ready);
            if (pak < 0) {
                std::fprintf(stderr, "fetch_client: %s: no pak of the index holds it\n",
                             names[i].c_str());
                return 1;
            }
            if (!ready) {
                // Nothing of a pak is seen before its line is in the list.
                if (ZkFCheck(names[i].c_str(), FILETYPE_PACKED)) {
                    std::fprintf(stderr, "fetch_client: %s: found before its pak is ready\n",
                                 names[i].c_str());
                    return 1;
                }
                continue;
            }
            if (!ReadsAsSource(names[i], source + "/" + names[i])) return 1;
            verified.insert(i);
            readyPaks.insert(pak);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const std::string& name : names)
        if (!ReadsAsSource(name, source + "/" + name)) return 1;
    std::printf("fetch_client: %zu files of %zu paks read twice and matched; %d refreshes, %d "
                "of them made paks ready\n",
                names.size(), readyPaks.size(), refreshes, arrivals);
    ZkPackagesShutdown();
    return 0;
}
