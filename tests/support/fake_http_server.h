// FakeHttpServer: a small HTTP/1.1 server on 127.0.0.1 (a free port) for
// tests. It records each request's raw bytes, so a test sees every header
// line exactly as it arrived, and answers with the raw response bytes that
// the test's handler returns, so a test controls every response header
// line. One connection at a time; each is closed after its response.
//
// The server runs one thread of its own, which calls the handler. The
// recorded requests are guarded by a lock and may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vellora::testing {

struct RecordedRequest {
    std::string requestLine;               // "POST /music/so/ HTTP/1.1"
    std::vector<std::string> headerLines;  // as sent, without CR LF
    std::string body;
};

class FakeHttpServer {
  public:
    // Returns the whole response: status line, header lines, blank line and
    // body (see response()).
    using Handler = std::function<std::string(const RecordedRequest&)>;

    explicit FakeHttpServer(Handler handler);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:PORT"
    std::string hostPort() const;
    std::vector<RecordedRequest> requests() const;

    // For a handler that holds its answer back: waits until the server stops
    // or `limit` passes.
    void waitForStop(std::chrono::milliseconds limit);

    // From now on, responses go out one byte every `interval` (zero: at
    // once), as a slow or hostile server sends them; stopping the server
    // ends a response under way.
    void dripResponses(std::chrono::milliseconds interval);

    // A complete response: "HTTP/1.1 " + status, the header lines (each
    // ending in CR LF), Content-Length, "Connection: close", and the body.
    static std::string response(std::string_view status, std::string_view headerLines,
                                std::string_view body);

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort();

  private:
    void serve();
    void handle(int connection);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;  // guards requests_, dripInterval_ and stopping_'s waiters
    std::condition_variable stopped_;
    std::vector<RecordedRequest> requests_;
    std::chrono::milliseconds dripInterval_{0};
    std::thread thread_;
};

}  // namespace vellora::testing
