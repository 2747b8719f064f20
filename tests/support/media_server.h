// MediaServer: an HTTP server on 127.0.0.1 with a free port, serving fixed
// bytes at fixed paths, for tests that play or fetch media.
//
// Thread-safe to read from the test while its own thread serves.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vellora::testing {

class MediaServer {
  public:
    // Serves each path with its bytes (content type audio/wav).
    explicit MediaServer(std::map<std::string, std::string> files);
    ~MediaServer();

    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    // How many requests for `path` have been answered.
    int requests(const std::string& path) const;

  private:
    std::map<std::string, std::string> files_;
    mutable std::mutex mutex_;  // guards requests_
    std::map<std::string, int> requests_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace vellora::testing
