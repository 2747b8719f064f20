/*
 * Serves fixed bytes at fixed paths through httplib on a loopback port of the kernel's choice, and
 * counts answered requests per path under mutex_. The listening loop runs on thread_ until the
 * destructor stops it.
 */
#include "tests/support/media_server.h"

#include <httplib.h>

#include <stdexcept>

namespace vellora::testing {

MediaServer::MediaServer(std::map<std::string, std::string> files)
    : files_(std::move(files)), server_(std::make_unique<httplib::Server>()) {
    for (const auto& [path, bytes] : files_) {
        // The handler keeps a pointer into files_, whose map nodes stay put because files_ is not
        // changed after construction.
        const std::string* body = &bytes;
        server_->Get(
            path, [this, body, name = path](const httplib::Request&, httplib::Response& response) {
                {
                    std::lock_guard lock(mutex_);
                    ++requests_[name];
                }
                response.set_content(*body, "audio/wav");
            });
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("MediaServer cannot bind");
    // The socket listens from bind on, so requests queue until the loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

MediaServer::~MediaServer() {
    // stop ends listen_after_bind, so the join returns.
    server_->stop();
    thread_.join();
}

int MediaServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

std::string MediaServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace vellora::testing
