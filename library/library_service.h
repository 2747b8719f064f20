// LibraryService: the embedded music library search service. It indexes a
// music folder and answers over HTTP:
//   POST /music/so/                the search form (see search_form.h), one
//                                  page of songs as JSON (see search_reply.h);
//                                  400 for a malformed form
//   GET  /music/song/<id>.<ext>    the song's bytes with its content type and
//                                  Range support; 404 for anything not indexed
// Songs are reached only by the identifiers the index gave them, never by a
// path taken from a request.
//
// The folder is rescanned periodically (every rescan interval): a rescan
// walks the folder and reads the tags of new and changed files only, builds
// a new immutable SongIndex off the request threads and swaps it in, so
// requests never wait for a rescan. Only requests that arrive before the
// first index is ready wait for it.
//
// Threads: start(), stop() and the getters belong to the owner's thread.
// The HTTP listener and its worker threads answer requests; one rescan
// thread indexes and calls the index listener.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "library/library_scanner.h"
#include "library/song_index.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vellora::library {

class LibraryService {
  public:
    static constexpr int kDefaultPort = 8082;
    static constexpr std::chrono::milliseconds kDefaultRescanInterval{5000};

    // What one scan of the folder gave.
    struct IndexReport {
        size_t songs = 0;                // songs in the index now
        std::chrono::milliseconds took;  // time the scan took
        std::string error;               // why the scan failed (the index stays), else empty
    };
    // Called on the rescan thread after the first scan, after every rescan
    // that changed the index and after every failed scan.
    using IndexListener = std::function<void(const IndexReport&)>;
    // How the rescan thread scans the folder: scanLibrary unless a test
    // holds scans back. Called on the rescan thread; must end soon once its
    // stop token is set.
    using Scanner = std::function<ScanResult(const std::filesystem::path& folder,
                                             const std::shared_ptr<const SongIndex>& previous,
                                             std::stop_token stop)>;

    LibraryService();
    ~LibraryService();
    LibraryService(const LibraryService&) = delete;
    LibraryService& operator=(const LibraryService&) = delete;

    // Before start().
    void setIndexListener(IndexListener listener) { listener_ = std::move(listener); }
    void setRescanInterval(std::chrono::milliseconds interval) { rescanInterval_ = interval; }
    void setScanner(Scanner scanner) { scanner_ = std::move(scanner); }

    // Listens on `bindAddress` ("0.0.0.0" for all interfaces) and `port`
    // (0 picks a free one) and starts indexing `folder` in the background.
    // False with errorText() when the folder is not a folder or the port
    // cannot be had. Starts once.
    [[nodiscard]] bool start(const std::filesystem::path& folder, const std::string& bindAddress,
                             int port);
    // Stops answering and indexing; returns once every thread has ended.
    void stop();

    int port() const { return port_; }
    const std::string& errorText() const { return error_; }

  private:
    void rescanLoop(std::stop_token stop);
    std::shared_ptr<const SongIndex> waitForIndex();
    void answerSearch(const httplib::Request& request, httplib::Response& response);
    void answerSong(const httplib::Request& request, httplib::Response& response);

    IndexListener listener_;
    Scanner scanner_ = scanLibrary;
    std::chrono::milliseconds rescanInterval_ = kDefaultRescanInterval;
    std::filesystem::path folder_;
    std::unique_ptr<httplib::Server> http_;
    std::thread listenThread_;
    std::jthread rescanThread_;
    int port_ = 0;
    std::string error_;

    // Set by stop(), under mutex_; read without it by song transfers, which
    // end early when it is set.
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;                    // guards index_; stopping_ changes under it
    std::condition_variable indexReady_;  // index_ set, or stopping_
    std::condition_variable_any rescanWake_;
    std::shared_ptr<const SongIndex> index_;  // null until the first scan succeeds
};

}  // namespace vellora::library
