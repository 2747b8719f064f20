/*
 * Listens on a loopback port chosen by the kernel and serves one connection at a time on its own
 * thread. For each connection, handle reads one request, splits its head at CR LF, records it
 * under mutex_, asks the handler for the reply bytes and sends them, one byte per interval when
 * dripping. The destructor sets stopping_ under mutex_ and notifies stopped_. That both ends a
 * drip wait early and lets serve's 20 ms poll loop notice and return before the listener is
 * closed.
 */
#include "tests/support/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace vellora::testing {
namespace {

int boundSocket(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed sin_port asks the kernel for a free port; getsockname then reads back the one
    // chosen.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 valid input for std::tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = boundSocket(port_);
    if (listen(listener_, 16) != 0) {
        close(listener_);
        throw std::runtime_error("listen failed");
    }
    thread_ = std::thread([this] { serve(); });
}

FakeHttpServer::~FakeHttpServer() {
    {
        // Setting stopping_ under the lock means a waitForStop that has just checked its predicate
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // Joining before close keeps serve from polling a closed or reused descriptor.
    thread_.join();
    close(listener_);
}

std::string FakeHttpServer::hostPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::waitForStop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, limit, [this] { return stopping_.load(); });
}

void FakeHttpServer::dripResponses(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    dripInterval_ = interval;
}

std::string FakeHttpServer::response(std::string_view status, std::string_view headerLines,
                                     std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headerLines) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

int FakeHttpServer::closedPort() {
    int port = 0;
    // Binds a free port and closes it straight away, so a connect there is refused.
    close(boundSocket(port));
    return port;
}

void FakeHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        close(connection);
    }
}

void FakeHttpServer::handle(int connection) {
    // Reads the head, then as many body bytes as Content-Length says; gives
    // up after two seconds without data.
    std::string data;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    char chunk[65536];
    // Reads until the blank line and then Content-Length body bytes have arrived: a head ending at
    // 100 with Content-Length 5 needs 109 bytes.
    while (headEnd == std::string::npos || data.size() < headEnd + 4 + wanted) {
        pollfd p{connection, POLLIN, 0};
        // Two seconds without data, or a closed connection, drops the request without recording
        // it.
        if (poll(&p, 1, 2000) <= 0) return;
        ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        data.append(chunk, static_cast<size_t>(n));
        if (headEnd == std::string::npos &&
            (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string head = lower(data.substr(0, headEnd));
            size_t at = head.find("\r\ncontent-length:");
            // The head is lowercased so any header case matches; 17 is the length of the searched
            // text, and stoul stops at the CR.
            if (at != std::string::npos) wanted = std::stoul(head.substr(at + 17));
        }
    }
    RecordedRequest request;
    size_t lineStart = 0;
    // The bound takes in the CR LF at headEnd, so the last header line is included; the first line
    // found is the request line.
    for (size_t end; (end = data.find("\r\n", lineStart)) <= headEnd; lineStart = end + 2) {
        std::string line = data.substr(lineStart, end - lineStart);
        if (request.requestLine.empty()) {
            request.requestLine = line;
        } else {
            request.headerLines.push_back(line);
        }
    }
    request.body = data.substr(headEnd + 4, wanted);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a handler that holds its answer back still leaves
        // the request visible to the test.
        requests_.push_back(request);
    }
    std::string reply = handler_(request);
    std::chrono::milliseconds drip;
    {
        std::lock_guard lock(mutex_);
        drip = dripInterval_;
    }
    for (size_t sent = 0; sent < reply.size();) {
        size_t piece = drip.count() > 0 ? 1 : reply.size() - sent;
        // MSG_NOSIGNAL turns a client's early close into a failed send rather than SIGPIPE.
        ssize_t n = ::send(connection, reply.data() + sent, piece, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
        if (drip.count() > 0) {
            waitForStop(drip);
            if (stopping_) return;
        }
    }
}

}  // namespace vellora::testing
