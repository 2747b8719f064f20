// LibraryService: the embedded music library search service. It indexes a
// music folder and answers over HTTP/1.1:
//   POST /music/so/                the search form (see search_form.h), one
//                                  page of songs as JSON (see search_reply.h);
//                                  400 for a malformed form, 413 for a body
//                                  over 64 KiB
//   GET  /music/song/<id>.<ext>    the song's bytes with its content type and
//   (and HEAD)                     a single byte range (206, 416; a Range
//                                  header that cannot be parsed, or asks for
//                                  several ranges, gets the whole file);
//                                  404 for anything not indexed
//   GET  /music/pic/<id>.<ext>     the song's cover (see cover_art.h), the
//   (and HEAD)                     address the reply's "pic" gives; 404 for
//                                  a song without one
// Songs are reached only by the identifiers the index gave them, never by a
// path taken from a request. Song addresses in a reply are built from the
// request's Host header. Requests outside /music/ go to the page handler
// when one is set (the jukebox's web page), else get 404.
//
// The HTTP side (HttpServer, on Boost.Beast) runs on an io_context the
// service does not own, the program's one (IoThreads): no connection costs
// a thread, and every connection is bounded in time and count (HttpLimits).
//
// The folder is watched for changes (FolderWatcher, inotify) and rescanned
// when something under it changed; where it cannot be watched (a network
// file system, the watch limit reached) it is rescanned every rescan
// interval instead, and the notice listener says so. A rescan walks the
// folder and reads the tags of new and changed files only, builds a new
// immutable SongIndex off the I/O threads and swaps it in, so requests never
// wait for a rescan. Only requests that arrive before the first index
// is ready wait for it, parked without holding a thread, for up to
// HttpLimits::readyWait (then 503).
//
// Threads: start(), stop(), the setters and the getters belong to the
// owner's thread; stop() must not run on one of the context's threads, and
// the context must run until stop() returns. The context's threads answer
// requests and call the notice listener; one rescan thread indexes and calls
// the index listener.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/http_exchange.h"
#include "library/http_limits.h"
#include "library/library_scanner.h"
#include "library/search_form.h"
#include "library/song_index.h"

namespace boost::asio {
class io_context;
}

namespace vellora::library {

class HttpServer;

class LibraryService {
  public:
    static constexpr int kDefaultPort = 8082;
    // A full walk of a large collection costs real CPU on a small machine,
    // so the rescan without change events is slow.
    static constexpr std::chrono::milliseconds kDefaultRescanInterval{std::chrono::minutes(5)};
    // After a failed scan of a watched folder.
    static constexpr std::chrono::milliseconds kRetryAfterFailure{5000};

    // What one scan of the folder gave.
    struct IndexReport {
        size_t songs = 0;                // songs in the index now
        std::chrono::milliseconds took;  // time the scan took
        std::string error;               // why the scan failed (the index stays), else empty
    };
    // Called on the rescan thread after the first scan, after every rescan
    // that changed the index and after every failed scan.
    using IndexListener = std::function<void(const IndexReport&)>;
    // Called with a line for the log: on an I/O thread when the HTTP side
    // refuses connections at a limit (at most once a minute), on the rescan
    // thread when the folder cannot be watched for changes. Must not block.
    using NoticeListener = std::function<void(const std::string&)>;
    // How the rescan thread scans the folder: scanLibrary unless a test
    // holds scans back. Called on the rescan thread; must end soon once its
    // stop token is set.
    using Scanner = std::function<ScanResult(const std::filesystem::path& folder,
                                             const std::shared_ptr<const SongIndex>& previous,
                                             std::stop_token stop)>;

    // Answers HTTP on `io`, which the caller runs (and keeps running until
    // stop() returns).
    explicit LibraryService(boost::asio::io_context& io);
    ~LibraryService();
    LibraryService(const LibraryService&) = delete;
    LibraryService& operator=(const LibraryService&) = delete;

    // Before start().
    void setIndexListener(IndexListener listener) { listener_ = std::move(listener); }
    void setNoticeListener(NoticeListener listener) { notices_ = std::move(listener); }
    // How often a folder that cannot be watched is rescanned.
    void setRescanInterval(std::chrono::milliseconds interval) { rescanInterval_ = interval; }
    void setScanner(Scanner scanner) { scanner_ = std::move(scanner); }
    void setHttpLimits(const HttpLimits& limits) { limits_ = limits; }
    // Answers the requests outside /music/.
    void setPageHandler(HttpHandler handler) { pageHandler_ = std::move(handler); }

    // Listens on `bindAddress` ("0.0.0.0" for all interfaces) and `port`
    // (0 picks a free one) and starts indexing `folder` in the background;
    // an empty `folder` serves an empty library. False with errorText() when
    // the folder is not a folder or the port cannot be had. Starts once.
    [[nodiscard]] bool start(const std::filesystem::path& folder, const std::string& bindAddress,
                             int port);
    // Stops answering and indexing: closes the listener and every
    // connection, and returns once the rescan thread has ended and none of
    // the service's handlers runs or can run any more.
    void stop();

    int port() const { return port_; }
    // The index as it stands, or null before the first scan. Thread-safe.
    std::shared_ptr<const SongIndex> index() const;
    const std::string& errorText() const { return error_; }

  private:
    void rescanLoop(std::stop_token stop);
    void noticeSlowRescan(const std::string& reason);
    std::optional<HttpReply> answer(const HttpRequest& request, bool mustAnswer);
    void whenIndexed(std::function<void()> wake);
    HttpReply answerSearch(const HttpRequest& request, const SearchForm& form,
                           const SongIndex& index) const;
    HttpReply answerSong(const HttpRequest& request, const SongIndex& index) const;
    HttpReply answerCover(const HttpRequest& request, const SongIndex& index) const;

    boost::asio::io_context& io_;
    IndexListener listener_;
    NoticeListener notices_;
    Scanner scanner_ = scanLibrary;
    std::chrono::milliseconds rescanInterval_ = kDefaultRescanInterval;
    HttpLimits limits_;
    HttpHandler pageHandler_;
    std::filesystem::path folder_;
    std::unique_ptr<HttpServer> http_;
    std::jthread rescanThread_;
    int port_ = 0;
    std::string error_;

    mutable std::mutex mutex_;  // guards index_, stopping_ and waiters_
    std::condition_variable_any rescanWake_;
    std::shared_ptr<const SongIndex> index_;  // null until the first scan succeeds
    bool stopping_ = false;
    // Parked requests' wake-ups, called once the first index is in or the
    // service stops.
    std::vector<std::function<void()>> waiters_;
};

}  // namespace vellora::library
