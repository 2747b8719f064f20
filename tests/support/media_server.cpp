#include "tests/support/media_server.h"

#include <httplib.h>

#include <stdexcept>

namespace vellora::testing {

MediaServer::MediaServer(std::map<std::string, std::string> files)
    : files_(std::move(files)), server_(std::make_unique<httplib::Server>()) {
    for (const auto& [path, bytes] : files_) {
        const std::string* body = &bytes;
        server_->Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(*body, "audio/wav");
        });
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("MediaServer cannot bind");
    // The socket listens from bind on, so requests queue until the loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

MediaServer::~MediaServer() {
    server_->stop();
    thread_.join();
}

std::string MediaServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace vellora::testing
