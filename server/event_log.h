// EventLog: the headless server's account of what happens, one line per
// event on an output stream, as UTF-8 with tab-separated fields:
//   listening <port>
//   queued <#> <requester> <title> <address>
//   removed <#> <requester> <title> <address>
//   started <title>
//   ended <address> <finished|stopped|failed|refused> [<what went wrong>]
//   library <port>                        the library service listens
//   indexed <songs> <milliseconds>        the music folder was (re)indexed
//   index-failed <why>
//
// Thread-safe: lines from different threads never interleave; each line is
// flushed at once so that a log reader sees it as it happens.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

#include "server/core/now_playing_display.h"
#include "server/core/request_queue.h"

namespace vellora::server {

class EventLog : public NowPlayingDisplay {
  public:
    explicit EventLog(std::FILE* out) : out_(out) {}

    // Texts given are GBK; they are written as UTF-8.
    void listening(int port);
    void queued(const QueueRow& row);
    void removed(const QueueRow& row);
    void showNowPlaying(std::string_view name) override;
    void ended(std::string_view url, std::string_view how, std::string_view detail);
    // Texts given as UTF-8, as the library has them.
    void libraryListening(int port);
    void libraryIndexed(size_t songs, long milliseconds);
    void libraryIndexFailed(std::string_view why);

  private:
    void writeRow(std::string_view event, const QueueRow& row);
    void writeLine(std::string_view line);

    std::mutex mutex_;  // guards out_
    std::FILE* out_;
};

}  // namespace vellora::server
