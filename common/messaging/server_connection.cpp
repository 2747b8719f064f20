#include "common/messaging/server_connection.h"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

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
      strand_(asio::make_strand(socket_.get_executor())) {}

void ServerConnection::open() {
    asio::post(strand_, [self = shared_from_this()] {
        asio::error_code ec;
        self->socket_.non_blocking(true, ec);
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        self->server_.deliver({static_cast<int>(ServerEventKind::Connected), self->id_, {}});
        self->waitForData();
    });
}

void ServerConnection::waitForData() {
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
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
            server_.deliver({static_cast<int>(ServerEventKind::Data), id_, payload});
        });
        if (status != FrameDecoder::Status::Ok) {
            close();
            return;
        }
        if (n < size) break;
    }
    if (!closed_) waitForData();
}

void ServerConnection::queue(std::string frame) {
    size_t size = frame.size();
    if (queuedBytes_.fetch_add(size) + size > ERPCServer::kMaxQueuedBytesPerClient) {
        asio::post(strand_, [self = shared_from_this()] { self->close(); });
        return;
    }
    asio::post(strand_, [self = shared_from_this(), frame = std::move(frame)]() mutable {
        if (self->closed_) return;
        self->waiting_.push_back(std::move(frame));
        if (self->writing_.empty()) self->writeQueued();
    });
}

void ServerConnection::writeQueued() {
    writing_.swap(waiting_);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(writing_.size());
    for (const std::string& frame : writing_) buffers.emplace_back(asio::buffer(frame));
    asio::async_write(socket_, buffers,
                      asio::bind_executor(strand_, [self = shared_from_this()](
                                                       asio::error_code ec, size_t written) {
                          self->queuedBytes_.fetch_sub(written);
                          self->writing_.clear();
                          if (ec) {
                              self->close();
                          } else if (!self->waiting_.empty()) {
                              self->writeQueued();
                          }
                      }));
}

void ServerConnection::close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    waiting_.clear();
    server_.forget(id_);
    server_.deliver({static_cast<int>(ServerEventKind::Disconnected), id_, {}});
}

}  // namespace vellora::messaging
