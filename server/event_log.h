// EventLog: the headless server's account of what happens, one line per
// event on an output descriptor, as UTF-8 with tab-separated fields:
//   listening <port>
//   queued <#> <requester> <title> <address>
//   removed <#> <requester> <title> <address>
//   started <title>
//   ended <address> <finished|stopped|failed|refused> [<what went wrong>]
//   library <port>                        the library and the web page listen
//   web <address>                         the guests' page, one line per
//                                         LAN address (followed by its QR
//                                         code drawn in block characters
//                                         when the log is a terminal)
//   operator <address>                    the operator's page, key included
//   indexed <songs> <milliseconds>        the music folder was (re)indexed
//   index-failed <why>
//   warning <text>                        a limit was reached, a part fails,
//                                         or log lines were dropped
// A field from outside is cut to 200 characters with its full size noted
// (see log_field.h).
//
// Writing never blocks the caller: lines go through a LogWriter, which drops
// and counts them when the output is not read ("warning\t<n> log lines
// dropped: the log was not read in time" follows once writing resumes).
// Callers may therefore log from anywhere, under a lock included.
//
// Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/now_playing_display.h"
#include "server/core/request_queue.h"
#include "server/log_writer.h"

namespace vellora::server {

class EventLog : public NowPlayingDisplay {
  public:
    // Writes to a duplicate of `fd` (stdout's is 1).
    explicit EventLog(int fd, LogWriter::Limits limits = {});

    // Texts given are GBK; they are written as UTF-8.
    void listening(int port);
    void queued(const QueueRow& row);
    void removed(const QueueRow& row);
    void showNowPlaying(std::string_view name) override;
    void ended(std::string_view url, std::string_view how, std::string_view detail);
    // Texts given as UTF-8, as the library has them.
    void libraryListening(int port);
    void webPage(std::string_view address);
    void operatorPage(std::string_view address);
    // Lines drawn for a person at a terminal (a QR code), written as they are.
    void drawing(const std::vector<std::string>& lines);
    void libraryIndexed(size_t songs, long milliseconds);
    void libraryIndexFailed(std::string_view why);
    // "warning\t<text>": the text is UTF-8 and the program's own; control
    // characters in it become spaces, and it is not cut.
    void warning(std::string_view text);

    // Writes what is queued, waiting at most `flushFor`; later lines are
    // dropped. True when everything was written.
    bool stop(std::chrono::milliseconds flushFor = LogWriter::kDefaultFlush) {
        return writer_.stop(flushFor);
    }

  private:
    void writeRow(std::string_view event, const QueueRow& row);

    LogWriter writer_;
};

}  // namespace vellora::server
