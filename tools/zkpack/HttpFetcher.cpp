/*
 * Downloads files over HTTP with libcurl's multi interface, many at once on the calling thread,
 * and hands each whole one to a FetchCommitter. Begin opens a job's partial file, hashes what it
 * already holds and asks the server for the rest; the callbacks then pass headers, body and
 * progress to the job's Transfer, which checks, writes and hashes. FetchAll drives this loop,
 * judges each finished transfer and either commits it or queues it for another try, which resumes
 * from the partial file unless that was discarded. FetchText uses the same Transfer for one small
 * text, held in memory.
 */
#include "HttpFetcher.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "FetchCommitter.h"
#include "Options.h"
#include "Progress.h"
#include "Sha256.h"
#include "ZkVersion.h"
#include "common/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the transfers ask of libcurl's buffer: fewer, larger pieces for the hash and the file.
constexpr long kReceiveBuffer = 256 * 1024;
constexpr auto kFirstRetryDelay = std::chrono::milliseconds(250);
constexpr auto kLongestRetryDelay = std::chrono::milliseconds(4000);
// Limits how many samples a transfer keeps: a stretch of 30 seconds needs about 300, however often
// libcurl calls.
constexpr auto kSampleInterval = std::chrono::milliseconds(100);

std::string SystemError() { return std::strerror(errno); }

// The pause before try number `attempt` + 1: doubling from a quarter second, at most 4 s.
Clock::duration RetryDelay(int attempt) {
    Clock::duration delay = kFirstRetryDelay;
    // Attempts 1 to 5 give 250, 500, 1000, 2000 and 4000 ms. The loop stops at the longest delay,
    // so a high attempt number cannot overflow it.
    for (int i = 1; i < attempt && delay < kLongestRetryDelay; ++i) delay *= 2;
    return std::min<Clock::duration>(delay, kLongestRetryDelay);
}

// The prefix must be in lower case, since only the text is lowered. The size is compared first
// because libcurl's header data has no terminating NUL.
bool StartsWithIgnoringCase(const char* text, size_t size, const char* prefix) {
    size_t length = std::strlen(prefix);
    if (size < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "bytes FIRST-LAST/TOTAL": FIRST, and TOTAL when given (else total is left alone).
bool ParseContentRange(const std::string& value, uint64_t& first, uint64_t& total) {
    unsigned long long a = 0, b = 0, t = 0;
    char star = 0;
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/%llu", &a, &b, &t) == 3) {
        first = a;
        total = t;
        return true;
    }
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/%c", &a, &b, &star) == 3 && star == '*') {
        first = a;
        return true;
    }
    return false;
}

}  // namespace

// The state of one try, reached by the libcurl callbacks through a pointer, so it must stay at its
// address while its handle lives. It works in two modes: with text set the body goes to that
// string, otherwise to file, and then have, hash and the partial file must cover the same bytes.
struct HttpFetcher::Transfer {
    CURL* easy = nullptr;
    const FetchJob* job = nullptr;
    FetchOutcome* outcome = nullptr;
    size_t index = 0;
    std::unique_ptr<zkplat::WritableFile> file;  // the partial file
    std::unique_ptr<Sha256> hash;
    uint64_t have = 0;   // bytes of the file in the partial file (hashed)
    uint64_t asked = 0;  // where the range asked for starts (0: the whole file)
    bool responseChecked = false;
    bool discard = false;  // the partial file is wrong: removed after the transfer
    std::string failure;   // why the callbacks stopped the transfer
    std::string contentRange;
    std::string* text = nullptr;  // FetchText: the body goes here, at most maxText bytes
    size_t maxText = 0;
    long lowSpeedLimit = 0, lowSpeedTime = 0;  // the settings' limits
    // (when, bytes received by then), a tenth of a second apart, back to lowSpeedTime ago.
    std::deque<std::pair<Clock::time_point, uint64_t>> samples;
    char curlError[CURL_ERROR_SIZE] = {0};

    // A handle that was added to the multi handle has to be removed from it before this runs.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }

    long Status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // Empties the partial file: the transfer starts from the file's first byte.
    bool StartOver() {
        // Closes the old file before the same path is opened anew. The hash is replaced too,
        // because it has taken in bytes that are now dropped.
        file.reset();
        file = zkplat::OpenWritable(job->partial.c_str(), zkplat::WriteMode::kCreate);
        hash.reset(new Sha256());
        have = 0;
        samples.clear();
        if (!file) failure = job->partial + " cannot be created: " + SystemError();
        return file != nullptr;
    }

    // Whether the response that brings the body is the one asked for.
    bool CheckResponse() {
        long status = Status();
        if (asked == 0) {
            if (status == 200) return true;
            failure = "the server answered " + std::to_string(status);
            return false;
        }
        if (status == 200) return StartOver();  // the whole file instead of the range
        // Presetting total to the job's size lets a range with an unknown total pass. With 1000
        // asked of 5000, "bytes 1000-4999/5000" passes, while a range starting at 0 or a total of
        // 6000 fails, as its bytes would not fit those on disk.
        uint64_t first = 0, total = job->size;
        if (status == 206 && ParseContentRange(contentRange, first, total) && first == asked &&
            total == job->size)
            return true;
        failure = "the server answered the range from " + std::to_string(asked) + " with " +
                  std::to_string(status) + " '" + contentRange + "'";
        discard = true;
        return false;
    }

    // Takes one piece of the body. Returning less than size makes libcurl end the transfer, so
    // each such return first sets failure. The response is checked on the first piece, before any
    // byte of it is stored, because StartOver may have to empty the file at that point.
    size_t Body(const char* data, size_t size) {
        if (!responseChecked) {
            if (!CheckResponse()) return 0;
            responseChecked = true;
        }
        if (text) {
            if (text->size() + size > maxText) {
                failure = "larger than " + std::to_string(maxText) + " bytes";
                return 0;
            }
            text->append(data, size);
            return size;
        }
        if (have + size > job->size) {
            failure = "the server sends more than the " + std::to_string(job->size) +
                      " bytes that the manifest gives";
            discard = true;
            return 0;
        }
        if (!file->Append(data, size)) {
            // The partial file is not discarded here: the next try reads it back and goes on from
            // what did reach it.
            failure = job->partial + " cannot be written: " + SystemError();
            return 0;
        }
        // Hash and have move on only after the write succeeded, which keeps them in step with the
        // file.
        hash->Update(data, size);
        have += size;
        outcome->fetched += size;
        return size;
    }

    // Whether the transfer still arrives fast enough: at least lowSpeedLimit bytes a second
    // over the last lowSpeedTime seconds (the wait for the headers included).
    bool FastEnough() {
        // With a limit of 1000 B/s over 30 s, the bytes must have grown by 30000 since the sample
        // that begins the stretch. A limit or a time of 0 makes the required amount 0, so the
        // transfer is never called stalled.
        Clock::time_point now = Clock::now();
        uint64_t bytes = text ? text->size() : have;
        if (samples.empty() || now - samples.back().first >= kSampleInterval)
            samples.emplace_back(now, bytes);
        // The newest sample at least lowSpeedTime old is where the stretch begins.
        Clock::time_point from = now - std::chrono::seconds(lowSpeedTime);
        while (samples.size() > 1 && samples[1].first <= from) samples.pop_front();
        if (samples.front().first > from) return true;  // not that long yet
        uint64_t got = bytes >= samples.front().second ? bytes - samples.front().second : 0;
        if (got >= static_cast<uint64_t>(lowSpeedLimit) * static_cast<uint64_t>(lowSpeedTime))
            return true;
        failure = "stalled: less than " + std::to_string(lowSpeedLimit) + " B/s for " +
                  std::to_string(lowSpeedTime) + " s";
        return false;
    }

    void Header(const char* line, size_t size) {
        if (StartsWithIgnoringCase(line, size, "http/")) {
            contentRange.clear();  // a new response (after a redirect)
        } else if (StartsWithIgnoringCase(line, size, "content-range:")) {
            // "content-range:" is 14 characters long. The value is copied with its length, then
            // trimmed of blanks and the line end; one made of blanks alone becomes empty.
            std::string value(line + 14, size - 14);
            size_t start = value.find_first_not_of(" \t");
            size_t end = value.find_last_not_of(" \t\r\n");
            contentRange = start == std::string::npos ? "" : value.substr(start, end - start + 1);
        }
    }

    // The failure of a transfer that libcurl ended with result.
    std::string Describe(CURLcode result) const {
        // Our own reason comes first, because libcurl knows only that a callback stopped it. Its
        // error buffer is more exact than the general text for the code but can be empty.
        if (!failure.empty()) return failure;
        if (result == CURLE_HTTP_RETURNED_ERROR) return "the server answered " + std::to_string(Status());
        return curlError[0] ? curlError : curl_easy_strerror(result);
    }
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    return static_cast<HttpFetcher::Transfer*>(user)->Body(data, size * count);
}

// Called by libcurl often while bytes come and about once a second while none do.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A value other than 0 makes libcurl end the transfer; FastEnough has then set the reason.
    return static_cast<HttpFetcher::Transfer*>(user)->FastEnough() ? 0 : 1;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpFetcher::Transfer*>(user)->Header(data, size * count);
    // Reports the whole line as handled, so a header never stops a transfer; CheckResponse judges
    // it later.
    return size * count;
}

}  // namespace

HttpFetcher::HttpFetcher(const FetchSettings& settings) : m_settings(settings) {
    m_global = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (m_global) m_multi = curl_multi_init();
    if (m_multi) {
        // The limit counts connections to one host; with multiplexing, several transfers can share
        // one HTTP/2 connection.
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(settings.parallel));
        curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }
}

HttpFetcher::~HttpFetcher() {
    // The multi handle has to go before libcurl's global state.
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_global) curl_global_cleanup();
}

bool HttpFetcher::Ready(std::string& error) const {
    if (!m_multi) error = "libcurl cannot be set up";
    return m_multi != nullptr;
}

// Makes a handle with the settings that texts and files share, or null. The transfer's address is
// stored in it for the callbacks, and the caller owns the handle through transfer.easy.
void* HttpFetcher::Easy(const std::string& url, Transfer* transfer) const {
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->curlError);
    // An answer of 400 or above ends the transfer with CURLE_HTTP_RETURNED_ERROR, so an error page
    // does not reach Body.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which do not go well with the committer's threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, m_settings.connectTimeout);
    // The speed is checked here rather than by libcurl's own limit, which averages over the
    // last five seconds and so notices a stall only that much later.
    transfer->lowSpeedLimit = m_settings.lowSpeedLimit;
    transfer->lowSpeedTime = m_settings.lowSpeedTime;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
    // libcurl calls the progress function only with this set to 0; without it no stall would be
    // noticed.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "zkpack/" ZK_VERSION);
    if (!m_settings.cacert.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_settings.cacert.c_str());
    return easy;
}

// Tries until the text is whole or the attempts are used up, sleeping in between, and makes one
// try even if attempts is below 1. Each try starts with a new Transfer and an empty body. After a
// failure body may still hold part of the text.
bool HttpFetcher::FetchText(const std::string& url, size_t maxSize, std::string& body,
                            std::string& error) {
    for (int attempt = 1;; ++attempt) {
        Transfer transfer;
        body.clear();
        transfer.text = &body;
        transfer.maxText = maxSize;
        transfer.easy = static_cast<CURL*>(Easy(url, &transfer));
        if (!transfer.easy) {
            error = "libcurl cannot be set up";
            return false;
        }
        CURLcode result = curl_easy_perform(transfer.easy);
        if (result == CURLE_OK && transfer.failure.empty()) {
            // With an empty body the Body callback was not called, so the status is still
            // unchecked; without this a response other than 200 would pass as an empty text.
            if (!transfer.responseChecked && !transfer.CheckResponse()) {  // an empty body
                error = transfer.failure;
            } else {
                return true;
            }
        } else {
            error = transfer.Describe(result);
        }
        if (attempt >= m_settings.attempts) return false;
        std::this_thread::sleep_for(RetryDelay(attempt));
    }
}

// Opens the job's partial file and takes what an earlier attempt left there; asks for the
// rest. False when the job cannot start (the outcome says why). A partial file that is
// already whole and right goes to the committer at once (transfer.easy stays null).
bool HttpFetcher::Begin(const FetchJob& job, Transfer& transfer, FetchOutcome& outcome,
                        FetchCommitter& committer, size_t index) {
    ++outcome.attempts;
    transfer.job = &job;
    transfer.outcome = &outcome;
    transfer.index = index;
    transfer.hash.reset(new Sha256());
    transfer.file = zkplat::OpenWritable(job.partial.c_str(), zkplat::WriteMode::kUpdate);
    int64_t length = transfer.file ? static_cast<int64_t>(transfer.file->End()) : 0;
    // A file longer than the job's size cannot be the start of the right one, so it is not kept.
    bool kept = transfer.file && static_cast<uint64_t>(length) <= job.size;
    std::vector<char> buffer(kept && length > 0 ? 1 << 20 : 0);
    // The SHA-256 covers the whole file, so bytes from an earlier try are hashed again before new
    // ones follow. A short read ends the loop, and StartOver then replaces the half-fed hash.
    for (uint64_t at = 0; kept && at < static_cast<uint64_t>(length);) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - at));
        if (transfer.file->ReadAt(buffer.data(), piece, at) != piece) kept = false;
        transfer.hash->Update(buffer.data(), piece);
        at += piece;
    }
    if (kept && length > 0) {
        transfer.have = static_cast<uint64_t>(length);
        if (transfer.have == job.size) {
            if (transfer.hash->HexDigest() == job.sha256) {
                committer.Commit(index, std::move(transfer.file), job.partial, job.target, job.listLine);
                return true;
            }
            // The right length with the wrong digest: nothing is left to ask for, so the file is
            // fetched from the start.
            kept = false;
        }
    }
    if ((!kept || length == 0) && !transfer.StartOver()) {
        outcome.error = transfer.failure;
        return false;
    }
    // CheckResponse compares the server's range with this value, while have grows with the body.
    transfer.asked = transfer.have;
    // The first sample is taken before the request, so a server that sends nothing is timed from
    // here.
    transfer.samples.emplace_back(Clock::now(), transfer.have);
    transfer.easy = static_cast<CURL*>(Easy(job.url, &transfer));
    if (!transfer.easy) {
        outcome.error = "libcurl cannot be set up";
        return false;
    }
    if (transfer.asked > 0) {
        // With 1000 bytes kept this asks for "1000-", everything from offset 1000 to the end.
        std::string range = std::to_string(transfer.asked) + "-";
        curl_easy_setopt(transfer.easy, CURLOPT_RANGE, range.c_str());  // copied by libcurl
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), transfer.easy) != CURLM_OK) {
        outcome.error = "libcurl cannot start the transfer";
        return false;
    }
    return true;
}

// Moves each job from waiting to running, then to committing and finished; a failed try goes back
// to waiting until its attempts are used up. Each round starts the jobs that are due, lets libcurl
// work, judges the transfers that ended, collects the committer's results and sleeps briefly.
// finished counts failed jobs as well and ends the loop, whereas placed counts only those that
// succeeded.
void HttpFetcher::FetchAll(const std::vector<FetchJob>& jobs, FetchCommitter& committer,
                           Progress& progress, std::vector<FetchOutcome>& outcomes) {
    CURLM* multi = static_cast<CURLM*>(m_multi);
    outcomes.assign(jobs.size(), FetchOutcome());
    std::vector<Clock::time_point> notBefore(jobs.size(), Clock::now());
    std::deque<size_t> waiting;
    for (size_t i = 0; i < jobs.size(); ++i) waiting.push_back(i);
    std::vector<std::unique_ptr<Transfer>> running;
    size_t committing = 0, finished = 0, placed = 0;
    uint64_t placedBytes = 0, committingBytes = 0;
    std::string current;

    // A failed try: tried again after a pause, unless it was the last.
    auto failed = [&](size_t index, const std::string& error) {
        outcomes[index].error = error;
        // Begin has already counted this try. With three attempts, the pauses are 250 and 500 ms,
        // and the third failure is final.
        if (outcomes[index].attempts >= m_settings.attempts) {
            ++finished;
            return;
        }
        notBefore[index] = Clock::now() + RetryDelay(outcomes[index].attempts);
        waiting.push_back(index);
    };

    while (finished < jobs.size()) {
        Clock::time_point now = Clock::now();
        // The round sleeps at most until then, or until the first paused job is due if that is
        // sooner.
        Clock::time_point nextStart = now + std::chrono::milliseconds(100);
        for (auto it = waiting.begin();
             it != waiting.end() && running.size() < static_cast<size_t>(m_settings.parallel);) {
            size_t index = *it;
            if (notBefore[index] > now) {
                nextStart = std::min(nextStart, notBefore[index]);
                ++it;
                continue;
            }
            it = waiting.erase(it);
            std::unique_ptr<Transfer> transfer(new Transfer());
            if (!Begin(jobs[index], *transfer, outcomes[index], committer, index)) {
                failed(index, outcomes[index].error);
            } else if (!transfer->easy) {
                ++committing;  // the partial file was whole already
                committingBytes += jobs[index].size;
            } else {
                current = jobs[index].shown;
                running.push_back(std::move(transfer));
            }
        }

        int stillRunning = 0;
        // The callbacks run inside this call, on this thread, so transfers and outcomes need no
        // lock.
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto found = std::find_if(running.begin(), running.end(),
                                      [&](const std::unique_ptr<Transfer>& t) {
                                          return t->easy == message->easy_handle;
                                      });
            if (found == running.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(*found);
            running.erase(found);
            // Read before the handle is removed, since the message does not outlive that.
            CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, transfer->easy);
            const FetchJob& job = *transfer->job;
            std::string error;
            if (result != CURLE_OK || !transfer->failure.empty()) {
                error = transfer->Describe(result);
                // Kept, the partial file would make the next try ask for the same range again.
                if (result == CURLE_HTTP_RETURNED_ERROR && transfer->Status() == 416)
                    transfer->discard = true;  // the range asked for lies past the file
            } else if (transfer->have == 0 && !transfer->responseChecked &&
                       !transfer->CheckResponse()) {
                error = transfer->failure;  // no body came
            } else if (!transfer->file->Flush()) {
                error = job.partial + " cannot be written: " + SystemError();
            } else if (transfer->have != job.size) {
                // Not discarded: the bytes that came are a good start, and the next try asks only
                // for the rest.
                error = "the body ended after " + std::to_string(transfer->have) + " of " +
                        std::to_string(job.size) + " bytes";
            } else if (transfer->hash->HexDigest() != job.sha256) {
                error = "the bytes received do not match the SHA-256 of the manifest";
                transfer->discard = true;
            }
            if (error.empty()) {
                committer.Commit(transfer->index, std::move(transfer->file), job.partial, job.target,
                                 job.listLine);
                ++committing;
                committingBytes += job.size;
                continue;
            }
            // Closed before the file is removed or opened again by the next try.
            transfer->file.reset();
            if (transfer->discard) zkplat::RemoveFile(job.partial.c_str());
            failed(transfer->index, error);
        }

        for (const FetchCommitter::Done& done : committer.TakeDone()) {
            // A failure in the committer is final: the job counts as finished and is not fetched
            // again.
            --committing;
            committingBytes -= jobs[done.job].size;
            ++finished;
            FetchOutcome& outcome = outcomes[done.job];
            outcome.whole = done.error.empty();
            if (outcome.whole) {
                if (Verbose()) {
                    progress.Finish();
                    std::printf("%s\n", jobs[done.job].shown.c_str());
                }
                ++placed;
                placedBytes += jobs[done.job].size;
                outcome.error.clear();
            } else {
                outcome.error = done.error;
            }
        }

        // Bytes kept from earlier runs count as well, through have. A job that waits for another
        // try adds nothing until it starts again, so the sum can fall.
        uint64_t bytes = placedBytes + committingBytes;
        for (const std::unique_ptr<Transfer>& transfer : running) bytes += transfer->have;
        progress.Update(placed, bytes, current);
        if (finished >= jobs.size()) break;
        int timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           nextStart - Clock::now()).count());
        // The committer cannot wake the poll, so when only its work is left the loop looks every
        // 10 ms.
        if (running.empty() && committing > 0) timeout = std::min(timeout, 10);
        // Returns early when a transfer has something to do. At least 1 ms is passed, as nextStart
        // may already be over.
        curl_multi_poll(multi, nullptr, 0, std::max(timeout, 1), nullptr);
    }
    for (std::unique_ptr<Transfer>& transfer : running) curl_multi_remove_handle(multi, transfer->easy);
}
