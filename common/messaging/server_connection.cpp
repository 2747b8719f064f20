#include "common/messaging/server_connection.h"

#include <sys/socket.h>

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cerrno>

#include "common/messaging/erpc_server.h"

namespace vellora::messaging {
namespace {

// Reads of one wake-up before the connection yields to others.
constexpr int kReadsPerWakeup = 4;

char* readBuffer(size_t& size) {
    constexpr size_t kSize = 64 * 1024;
    thread_local std::unique_ptr<char[]> buffer(new char[kSize]);
    size = kSize;
    return buffer.get();
}

}  // namespace

ServerConnection::ServerConnection(ERPCServer& server, ClientId id, asio::ip::tcp::socket socket)
    : server_(server),
      id_(id),
      socket_(std::move(socket)),
      strand_(asio::make_strand(socket_.get_executor())) {
    asio::error_code ec;
    socket_.non_blocking(true, ec);
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

void ServerConnection::open() {
    asio::post(strand_, [self = shared_from_this()] {
        self->server_.deliver({ServerEventKind::Connected, self->id_, {}});
        self->waitForData();
    });
}

void ServerConnection::waitForData() {
    socket_.async_wait(
        asio::ip::tcp::socket::wait_read,
        asio::bind_executor(strand_, [self = shared_from_this()](asio::error_code ec) {
            if (ec) {
                self->close();
            } else {
                self->readAvailable();
            }
        }));
}

void ServerConnection::readAvailable() {
    size_t size = 0;
    char* buffer = readBuffer(size);
    for (int i = 0; i < kReadsPerWakeup && !closed_; ++i) {
        asio::error_code ec;
        size_t n = socket_.read_some(asio::buffer(buffer, size), ec);
        if (ec == asio::error::would_block) break;
        if (ec) {
            close();
            return;
        }
        auto status = decoder_.feed({buffer, n}, [this](std::string_view payload) {
            server_.deliver({ServerEventKind::Data, id_, payload});
        });
        if (status != FrameDecoder::Status::Ok) {
            close();
            return;
        }
        if (n < size) break;
    }
    if (!closed_) waitForData();
}

bool ServerConnection::queue(std::string frame) {
    std::lock_guard lock(writeMutex_);
    if (writeClosed_) return false;
    if (!writing_ && waiting_.empty()) {
        ssize_t sent = ::send(socket_.native_handle(), frame.data(), frame.size(),
                              MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(frame.size())) return true;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeSoon();
            return false;
        }
        if (sent > 0) frame.erase(0, static_cast<size_t>(sent));
    }
    if (waitingBytes_ + frame.size() > ERPCServer::kMaxQueuedBytesPerClient) {
        closeSoon();  // a client that does not read must not hold the server's memory
        return false;
    }
    waitingBytes_ += frame.size();
    waiting_.push_back(std::move(frame));
    if (!writing_) {
        writing_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->writeQueued(); });
    }
    return true;
}

void ServerConnection::writeQueued() {
    auto frames = std::make_shared<std::vector<std::string>>();
    {
        std::lock_guard lock(writeMutex_);
        if (writeClosed_) return;
        frames->swap(waiting_);
        waitingBytes_ = 0;
        if (frames->empty()) {
            writing_ = false;
            return;
        }
    }
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(frames->size());
    for (const std::string& frame : *frames) buffers.emplace_back(asio::buffer(frame));
    asio::async_write(socket_, buffers,
                      asio::bind_executor(strand_, [self = shared_from_this(), frames](
                                                       asio::error_code ec, size_t) {
                          if (ec) {
                              self->close();
                          } else {
                              self->writeQueued();
                          }
                      }));
}

void ServerConnection::closeSoon() {
    writeClosed_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    asio::post(strand_, [self = shared_from_this()] { self->close(); });
}

void ServerConnection::close() {
    if (closed_) return;
    closed_ = true;
    {
        std::lock_guard lock(writeMutex_);
        writeClosed_ = true;
        waiting_.clear();
        asio::error_code ec;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }
    server_.forget(id_);
    server_.deliver({ServerEventKind::Disconnected, id_, {}});
}

}  // namespace vellora::messaging
