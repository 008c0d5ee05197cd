// The transfers of zkpack paks fetch (libcurl's multi interface; built where libcurl is):
// several files at once from any HTTP or HTTPS server, each written through its partial
// name, resumed from what an earlier attempt or run left there with a range request, and
// checked against its published size and SHA-256 before it is handed to the committer.
// A file that fails (an HTTP error, a cut or stalled transfer, a short or wrong body, a
// write error) is tried again, a bounded number of times.
#ifndef ZKPACK_HTTPFETCHER_H
#define ZKPACK_HTTPFETCHER_H

#include <cstdint>
#include <string>
#include <vector>

class FetchCommitter;
class Progress;

struct FetchSettings {
    std::string cacert;         // CA certificates for HTTPS (empty: the system's)
    int parallel = 8;           // transfers at once
    int attempts = 5;           // tries per file
    long connectTimeout = 15;   // seconds to connect
    long lowSpeedLimit = 1;     // a transfer slower than this many bytes per second ...
    long lowSpeedTime = 30;     // ... for this many seconds is given up (and tried again)
};

struct FetchJob {
    std::string url;
    std::string target;   // where the file goes
    std::string partial;  // where it is written until it is whole
    std::string shown;    // its name in messages and the progress bar
    uint64_t size = 0;
    std::string sha256;
    std::string listLine;  // appended to the download list once the file is in place, or empty
};

struct FetchOutcome {
    bool whole = false;      // in place (and listed)
    uint64_t fetched = 0;    // bytes received for it in this run
    int attempts = 0;
    std::string error;       // the last failure
};

class HttpFetcher {
public:
    explicit HttpFetcher(const FetchSettings& settings);
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // False with error when libcurl cannot be set up.
    bool Ready(std::string& error) const;

    // A small text (the manifest), at most maxSize bytes; tried as often as a file.
    bool FetchText(const std::string& url, size_t maxSize, std::string& body, std::string& error);

    // Fetches every job, in their order, settings.parallel at once, and hands each whole
    // file to committer; outcomes gets one entry per job. Returns once every job is in place
    // or has failed its last attempt.
    void FetchAll(const std::vector<FetchJob>& jobs, FetchCommitter& committer,
                  Progress& progress, std::vector<FetchOutcome>& outcomes);

    // One transfer in flight (its libcurl callbacks reach it by pointer).
    struct Transfer;

private:

    void* Easy(const std::string& url, Transfer* transfer) const;
    bool Begin(const FetchJob& job, Transfer& transfer, FetchOutcome& outcome,
               FetchCommitter& committer, size_t index);

    FetchSettings m_settings;
    void* m_multi = nullptr;
    bool m_global = false;
};

#endif
