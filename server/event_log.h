// EventLog: the headless server's account of what happens, one line per
// event on an output stream, as UTF-8 with tab-separated fields:
//   listening <port>
//   queued <#> <requester> <title> <address>
//
// Thread-safe: lines from different threads never interleave; each line is
// flushed at once so that a log reader sees it as it happens.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

#include "server/request_queue.h"

namespace vellora::server {

class EventLog {
public:
    explicit EventLog(std::FILE* out) : out_(out) {}

    void listening(int port);
    // Texts in the queue are GBK; they are written as UTF-8.
    void queued(const QueueRow& row);

private:
    void writeLine(std::string_view line);

    std::mutex mutex_;  // guards out_
    std::FILE* out_;
};

}  // namespace vellora::server
