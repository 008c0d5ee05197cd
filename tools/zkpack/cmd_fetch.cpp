// paks fetch: brings a game directory up to what a web server publishes (the directory that
// paks build wrote): the category index when it changed and every pak the client lacks,
// each listed in the download list only once it is whole on the disk.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "DiskFiles.h"

#ifdef ZKPACK_HAVE_FETCH
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "DownloadListFile.h"
#include "FetchCommitter.h"
#include "HttpFetcher.h"
#include "PakManifest.h"
#include "Progress.h"
#include "PublishedGame.h"
#include "Results.h"
#include "Sha256.h"
#include "ZkPackage.h"
#include "common/paths.h"
#include "common/platform.h"
#include "pak/CPakIndexDataForInternal.h"
#include "pak/PakPaths.h"
#endif

namespace {

const char kFetchName[] = "zkpack paks fetch";

#ifdef ZKPACK_HAVE_FETCH

// The published manifest may list many paks, but never this much text.
constexpr size_t kMaxManifestBytes = 64u << 20;

int Failure(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "zkpack: %s: %s\n", file.c_str(), what.c_str());
    return kExitFailure;
}

// A whole number of at least `least` from an option; false (a usage error) otherwise.
bool NumberOption(const Options& options, const char* name, long least, long& value) {
    if (!options.Has(name)) return true;
    std::string text = options.Value(name);
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || parsed < least) return false;
    value = parsed;
    return true;
}

// Holds an exclusive lock on the game's pak directory while it lives, so that two runs on
// one game directory never write the same files.
class FetchLock {
public:
    explicit FetchLock(const std::string& directory) : m_directory(directory) {}
    ~FetchLock() {
        if (m_fd >= 0) close(m_fd);
    }
    FetchLock(const FetchLock&) = delete;
    FetchLock& operator=(const FetchLock&) = delete;
    // False with error set when the directory cannot be opened or another run holds it.
    bool Take(std::string& error) {
        m_fd = open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            error = std::string("cannot be opened: ") + std::strerror(errno);
            return false;
        }
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) return true;
        error = errno == EWOULDBLOCK
                    ? std::string("cannot be locked: another ") + kFetchName + " is working on it"
                    : std::string("cannot be locked: ") + std::strerror(errno);
        return false;
    }

private:
    std::string m_directory;
    int m_fd = -1;
};

// The size and SHA-256 of a file in the game directory; false when it is not there (or not
// readable), which counts as not held.
bool HeldFile(const std::string& path, uint64_t& size, std::string& sha256) {
    std::string error;
    return Sha256OfFile(path, sha256, size, error);
}

bool HasSize(const std::string& path, uint64_t size) {
    int64_t length = FileLength(path);
    return length >= 0 && static_cast<uint64_t>(length) == size;
}

// What the run has to do for the published paks.
struct PakPlan {
    std::vector<size_t> fetch;            // paks of the manifest to fetch, in order
    std::vector<std::string> listOnly;    // lines for paks whole on disk but not described
    std::vector<std::string> conflicts;   // messages: a held pak that the manifest changes
    size_t whole = 0;                     // paks already whole (and listed)
};

PakPlan PlanPaks(const PublishedGame& game, const std::string& pakDir,
                 const DownloadListFile& list) {
    PakPlan plan;
    for (size_t i = 0; i < game.paks.size(); ++i) {
        const PublishedFile& pak = game.paks[i];
        std::string path = pakDir + "/" + pak.name;
        std::string line = DownloadListFile::LineFor(pak.name, pak.size, pak.sha256);
        const ListedPak* listed = list.Find(pak.name);
        if (listed && listed->described) {
            if (listed->size != pak.size || listed->sha256 != pak.sha256) {
                plan.conflicts.push_back(
                    path + ": the manifest gives " + std::to_string(pak.size) + " bytes " +
                    pak.sha256 + ", but the pak held here is " + std::to_string(listed->size) +
                    " bytes " + listed->sha256);
                continue;
            }
            // Listed as fetch wrote it: trusted while the file keeps its size.
            if (HasSize(path, pak.size))
                ++plan.whole;
            else
                plan.fetch.push_back(i);
            continue;
        }
        uint64_t size = 0;
        std::string sha256;
        bool held = HeldFile(path, size, sha256);
        bool same = held && size == pak.size && sha256 == pak.sha256;
        if (listed && held && !same) {
            plan.conflicts.push_back(path + ": the manifest gives " + std::to_string(pak.size) +
                                     " bytes " + pak.sha256 + ", but the pak held here is " +
                                     std::to_string(size) + " bytes " + sha256);
        } else if (same) {
            ++plan.whole;
            plan.listOnly.push_back(line);  // listed from now on with what it holds
        } else {
            plan.fetch.push_back(i);
        }
    }
    return plan;
}

// Puts the paks that hold the named files first, in the order of the names; a name that no
// pak of the index holds is reported.
void PutFirst(const std::string& game, const std::vector<std::string>& names,
              const PublishedGame& published, std::vector<size_t>& order) {
    CPakIndexDataForInternal index;
    index.SetRootDir(game.c_str());
    if (!index.Load("PXCategroy\\pak_index.dat")) {
        Failure(game + "/" + kPublishedIndexPath, "cannot be read; --first is ignored");
        return;
    }
    std::vector<PakIndexInfo*> infos(index.GetPakCount());
    uint32_t largest = 0;
    infos.resize(index.GetPakInfos(infos.data(), static_cast<uint32_t>(infos.size()), largest));
    std::vector<size_t> first;
    for (const std::string& name : names) {
        char normal[kMaxPath] = {0};
        const PakIndexInfo* holder = nullptr;
        if (name.size() < kMaxPath && NormalizePath(normal, name.c_str())) {
            unsigned int hash = FileNameHash(normal);
            for (const PakIndexInfo* info : infos)
                if (info->files.count(hash)) holder = info;
        }
        if (!holder) {
            std::fprintf(stderr, "zkpack: %s: no pak of the index holds it\n", name.c_str());
            continue;
        }
        for (size_t i : order)
            if (EqualIgnoringAsciiCase(published.paks[i].name.c_str(), holder->name.c_str()) &&
                std::find(first.begin(), first.end(), i) == first.end())
                first.push_back(i);
    }
    std::vector<size_t> rest;
    for (size_t i : order)
        if (std::find(first.begin(), first.end(), i) == first.end()) rest.push_back(i);
    order = first;
    order.insert(order.end(), rest.begin(), rest.end());
}

FetchJob JobFor(const std::string& url, const std::string& game, const PublishedFile& file,
                bool listed) {
    FetchJob job;
    job.url = url + "/" + file.path;
    job.target = game + "/" + file.path;
    job.partial = job.target + ".part";
    job.shown = file.path;
    job.size = file.size;
    job.sha256 = file.sha256;
    if (listed) job.listLine = DownloadListFile::LineFor(file.name, file.size, file.sha256);
    return job;
}

// Runs the jobs to their end; prints each failure; true when every one is in place.
bool FetchJobs(HttpFetcher& fetcher, DownloadListFile& list, const std::vector<FetchJob>& jobs,
               Progress& progress, std::vector<FetchOutcome>& outcomes) {
    {
        FetchCommitter committer(list);
        fetcher.FetchAll(jobs, committer, progress, outcomes);
    }
    progress.Finish();
    bool all = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i].whole) continue;
        all = false;
        Failure(jobs[i].url, outcomes[i].error + " (tried " +
                                 Progress::Count(outcomes[i].attempts, "time") + ")");
    }
    return all;
}

// Writes text to path through a partial name, durably.
bool WriteFileDurably(const std::string& path, const std::string& text) {
    std::string partial = path + ".part";
    bool ok = WriteWholeFile(partial, text, true) && zkplat::ReplaceFile(partial.c_str(), path.c_str());
    if (!ok) zkplat::RemoveFile(partial.c_str());
    return ok;
}

int RunFetch(const Options& options) {
    std::string url = options.Args()[0];
    std::string game = options.Args()[1];
    while (url.size() > 1 && url.back() == '/') url.pop_back();
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0)
        return UsageError(kFetchName, "URL must begin with http:// or https://");
    FetchSettings settings;
    long parallel = settings.parallel, retries = settings.attempts - 1;
    if (!NumberOption(options, "--parallel", 1, parallel) || parallel > 64)
        return UsageError(kFetchName, "--parallel takes a number from 1 to 64");
    if (!NumberOption(options, "--retries", 0, retries) || retries > 100)
        return UsageError(kFetchName, "--retries takes a number from 0 to 100");
    if (!NumberOption(options, "--connect-timeout", 1, settings.connectTimeout) ||
        !NumberOption(options, "--low-speed-time", 1, settings.lowSpeedTime) ||
        !NumberOption(options, "--low-speed-limit", 1, settings.lowSpeedLimit))
        return UsageError(kFetchName, "the timeouts and the speed limit take a whole number above 0");
    settings.parallel = static_cast<int>(parallel);
    settings.attempts = static_cast<int>(retries) + 1;
    settings.cacert = options.Value("--cacert");

    std::string pakDir = game + "/pak";
    zkplat::MakeDirectory(game.c_str());
    zkplat::MakeDirectory(pakDir.c_str());
    zkplat::MakeDirectory((game + "/PXCategroy").c_str());
    std::string error;
    FetchLock lock(pakDir);
    if (!lock.Take(error)) return Failure(pakDir, error);
    // A server that closes the connection must not end the program (libcurl's TLS writes).
    signal(SIGPIPE, SIG_IGN);

    HttpFetcher fetcher(settings);
    if (!fetcher.Ready(error)) return Failure(url, error);

    // The manifest's reader takes a file: a copy in the pak directory, removed at once.
    std::string manifestUrl = url + "/pak/manifest.txt";
    std::string text;
    if (!fetcher.FetchText(manifestUrl, kMaxManifestBytes, text, error))
        return Failure(manifestUrl, error);
    std::string fetchedManifest = pakDir + "/manifest.txt.fetched";
    std::vector<ManifestEntry> entries;
    bool copied = WriteWholeFile(fetchedManifest, text, false);
    if (!copied) error = std::strerror(errno);
    bool read = copied && ReadManifest(fetchedManifest, entries, error);
    zkplat::RemoveFile(fetchedManifest.c_str());
    if (!copied) return Failure(fetchedManifest, "cannot be written: " + error);
    if (!read) return Failure(manifestUrl, "not a manifest: " + error);
    PublishedGame published;
    if (!CheckPublishedManifest(entries, published, error))
        return Failure(manifestUrl, "refused: " + error);

    DownloadListFile list(pakDir + "/localdownloadlist.dat");
    if (!list.Read(error)) return Failure(pakDir + "/localdownloadlist.dat", error);
    PakPlan plan = PlanPaks(published, pakDir, list);
    if (!plan.conflicts.empty()) {
        for (const std::string& conflict : plan.conflicts) std::fprintf(stderr, "zkpack: %s\n", conflict.c_str());
        return Failure(manifestUrl,
                       "refused: published paks never change under their name (publish new "
                       "content under a new pak name)");
    }

    // The index first: the paks that --first asks for are found through it.
    uint64_t indexSize = 0;
    std::string indexSha;
    std::string indexPath = game + "/" + kPublishedIndexPath;
    bool indexCurrent = HeldFile(indexPath, indexSize, indexSha) &&
                        indexSize == published.index.size && indexSha == published.index.sha256;
    std::vector<FetchOutcome> outcomes;
    Progress indexProgress("file", 1, published.index.size);
    if (!indexCurrent && !FetchJobs(fetcher, list, {JobFor(url, game, published.index, false)},
                                    indexProgress, outcomes))
        return Failure(indexPath, "the category index cannot be fetched");

    if (!list.Append(plan.listOnly, error))
        return Failure(pakDir + "/localdownloadlist.dat", "cannot be written: " + error);
    if (options.Has("--first")) PutFirst(game, options.Values("--first"), published, plan.fetch);

    std::vector<FetchJob> jobs;
    uint64_t total = 0;
    for (size_t i : plan.fetch) {
        const PublishedFile& pak = published.paks[i];
        jobs.push_back(JobFor(url, game, pak, true));
        // A pak listed already with these bytes needs no second line.
        const ListedPak* listed = list.Find(pak.name);
        if (listed && listed->described) jobs.back().listLine.clear();
        total += pak.size;
    }
    Progress pakProgress("pak", jobs.size(), total);
    bool all = FetchJobs(fetcher, list, jobs, pakProgress, outcomes);
    size_t placed = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (outcomes[i].whole) {
            ++placed;
            bytes += jobs[i].size;
        }
    std::string index = indexCurrent ? "the index unchanged" : "the index fetched";
    std::string summary =
        jobs.empty() ? "up to date: " + Progress::Count(plan.whole, "pak") + " here, " + index
                     : "fetched " + pakProgress.Summary(placed, bytes) + "; " +
                           std::to_string(plan.whole) + " already here; " + index;
    if (!all) {
        std::fprintf(stderr, "%s: %s: %zu of %zu paks missing; run it again to go on\n", kFetchName,
                     game.c_str(), jobs.size() - placed, published.paks.size());
        if (!Quiet()) std::printf("%s: %s\n", game.c_str(), summary.c_str());
        return kExitFailure;
    }
    // The manifest of what is now here, for paks verify on the client's side.
    if (!WriteFileDurably(pakDir + "/manifest.txt", text))
        return Failure(pakDir + "/manifest.txt", std::string("cannot be written: ") + std::strerror(errno));
    if (!Quiet()) std::printf("%s: %s\n", game.c_str(), summary.c_str());
    return kExitOk;
}

#else

int RunFetch(const Options&) {
    std::fprintf(stderr, "%s: works on Linux only (in a build with libcurl)\n", kFetchName);
    return kExitFailure;
}

#endif

}  // namespace

const Command& PaksFetchCommand() {
    static const Command command = {
        "fetch",
        "URL GAMEDIR [--parallel N] [--first NAME]... [--cacert FILE] [--retries N]"
        " [--connect-timeout S] [--low-speed-time S] [--low-speed-limit B]",
        "bring a game directory up to what a web server publishes (Linux)",
        "URL is the published game directory (what paks build wrote, served by any HTTP or\n"
        "HTTPS server): its manifest URL/pak/manifest.txt lists the category index and the\n"
        "paks with their sizes and SHA-256. fetch brings the index when it changed and every\n"
        "pak that GAMEDIR lacks, --parallel N at once (8), each written as NAME.pak.part,\n"
        "resumed there from where a cut transfer stopped, checked against its size and SHA-256,\n"
        "synced, renamed into place, and only then appended to GAMEDIR/pak/localdownloadlist.dat\n"
        "as NAME.pak[SIZE SHA256], so that a running client (RefreshDownloadedPaks) never sees\n"
        "a pak that is not whole. --first NAME fetches the pak that holds the file NAME before\n"
        "the others (found through the index; give it once per name). A failed transfer (an HTTP\n"
        "error, a cut, a wrong body, a server that sends less than --low-speed-limit bytes a\n"
        "second (1) for --low-speed-time seconds (30), no connection within --connect-timeout\n"
        "seconds (15), a full disk) is tried again --retries times (4); what still fails is\n"
        "named, and the exit status is 1. Safe to run again at any time: what is whole is never\n"
        "fetched twice. A manifest that gives other bytes for a pak the client holds whole is\n"
        "refused: published paks never change under their name. Paths of the manifest must be\n"
        "PXCategroy/pak_index.dat or pak/NAME.pak with a plain NAME; nothing is written outside\n"
        "GAMEDIR. --cacert FILE: the CA certificates of an HTTPS server (a private one).\n"
        "Linux only.\n",
        {{"--parallel", true},
         {"--first", true},
         {"--cacert", true},
         {"--retries", true},
         {"--connect-timeout", true},
         {"--low-speed-time", true},
         {"--low-speed-limit", true}},
        2,
        2,
        RunFetch};
    return command;
}
