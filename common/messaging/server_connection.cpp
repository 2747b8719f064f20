/*
 * Reads each accepted socket on its strand, feeds the bytes to a frame decoder and hands every
 * whole frame to the server. It keeps the server told how many bytes an unfinished frame holds,
 * and closes a connection whose frame does not finish before the server's deadline. Writes go
 * through queue: straight to the socket when nothing is pending, otherwise into waiting_, which
 * writeQueued drains in batches on the strand. Closing has two steps: closeSoon or closeSoonLocked
 * marks the connection closed for writing from any thread, and close, on the strand, shuts the
 * socket and raises Disconnected once.
 */
#include "common/messaging/server_connection.h"

#include <sys/socket.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <vector>

#include "common/messaging/erpc_server.h"
#include "common/net/keepalive.h"

namespace vellora::messaging {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// Reads of one wake-up before the connection yields to others.
constexpr int kReadsPerWakeup = 4;

char* readBuffer(size_t& size) {
    constexpr size_t kSize = 64 * 1024;
    // One 64 KiB buffer per thread, shared by every connection that thread reads for; it is
    // allocated on the thread's first read and reused afterwards.
    thread_local std::unique_ptr<char[]> buffer(new char[kSize]);
    size = kSize;
    return buffer.get();
}

}  // namespace

ServerConnection::ServerConnection(ERPCServer& server, ClientId id, asio::ip::tcp::socket socket,
                                   std::string address)
    : server_(server),
      id_(id),
      address_(std::move(address)),
      socket_(std::move(socket)),
      strand_(asio::make_strand(socket_.get_executor())),
      frameDeadline_(socket_.get_executor()) {
    server_.activityStarted();
    error_code ec;
    // readAvailable reads synchronously and relies on would_block to know the socket is drained,
    // so the socket must not block; errors from these option calls are ignored.
    socket_.non_blocking(true, ec);
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    net::enableKeepalive(socket_.native_handle());
}

ServerConnection::~ServerConnection() {
    server_.activityEnded();
}

void ServerConnection::open() {
    // Posting puts Connected on the strand ahead of any Data event of the same connection.
    asio::post(strand_, [self = shared_from_this()] {
        self->server_.deliver({ServerEventKind::Connected, self->id_, self->address_});
        self->waitForData();
    });
}

void ServerConnection::waitForData() {
    // Waiting for readability instead of reading into a buffer keeps an idle connection from
    // holding one; an error, including cancellation, closes the connection.
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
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
    bool completedFrame = false;
    // At most kReadsPerWakeup reads per wake-up, so one busy client cannot hold the strand's
    // thread; whatever is left is read after the next readability wait.
    for (int i = 0; i < kReadsPerWakeup && !closed_; ++i) {
        error_code ec;
        size_t n = socket_.read_some(asio::buffer(buffer, size), ec);
        if (ec == asio::error::would_block) break;
        if (ec) {
            close();
            return;
        }
        auto status = decoder_.feed({buffer, n}, [this, &completedFrame](std::string_view payload) {
            completedFrame = true;
            server_.deliver({ServerEventKind::Data, id_, payload});
        });
        if (status != FrameDecoder::Status::Ok) {
            close();
            return;
        }
        // A read shorter than the buffer means the socket had nothing more for now, which saves a
        // call that would only return would_block.
        if (n < size) break;
    }
    // A closed connection must not wait for data again.
    if (closed_) return;
    trackUnfinishedFrame(completedFrame);
    waitForData();
}

void ServerConnection::trackUnfinishedFrame(bool completedFrame) {
    // The memory held counts, not only the bytes received: a buffer grows
    // ahead of what arrives.
    size_t pending = decoder_.pendingBytes() == 0 ? 0 : decoder_.heldBytes();
    if (pending == 0) {
        if (reportedUnfinished_ == 0) return;
        frameDeadline_.cancel();
        reportedUnfinished_ = 0;
        server_.unfinishedFrame(id_, 0, frameBegan_);
        return;
    }
    // A frame began in this read: its own deadline starts now.
    if (reportedUnfinished_ == 0 || completedFrame) {
        frameBegan_ = Clock::now();
        frameDeadline_.expires_after(server_.frameDeadline_);
        frameDeadline_.async_wait(
            asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
                if (ec || self->closed_) return;
                self->server_.notice("slow frame " + self->address_,
                                     "closed the connection of " + self->address_ +
                                         ": a message did not arrive whole in time");
                self->close();
            }));
    }
    // The server hears only of changes, not of every read that leaves the same count.
    if (pending != reportedUnfinished_) {
        reportedUnfinished_ = pending;
        server_.unfinishedFrame(id_, pending, frameBegan_);
    }
}

bool ServerConnection::queue(const SharedFrame& frame) {
    bool overLimit = false;
    {
        std::lock_guard lock(writeMutex_);
        if (writeClosed_) return false;
        size_t offset = 0;
        // Sending directly only when nothing is queued or being written keeps frames in order on
        // the wire.
        if (!writing_ && waiting_.empty()) {
            // MSG_DONTWAIT keeps the sender's thread from blocking, and MSG_NOSIGNAL keeps a
            // closed peer from raising SIGPIPE.
            ssize_t sent = ::send(socket_.native_handle(), frame->data(), frame->size(),
                                  MSG_DONTWAIT | MSG_NOSIGNAL);
            // A frame the socket takes whole is never counted in heldBytes_.
            if (sent == static_cast<ssize_t>(frame->size())) return true;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                closeSoonLocked();
                return false;
            }
            // Example: of a 1000-byte frame, send takes 600; the frame is queued with offset 600,
            // and only its 400 unsent bytes count toward the limit.
            if (sent > 0) offset = static_cast<size_t>(sent);
        }
        size_t unsent = frame->size() - offset;
        overLimit = heldBytes_ + unsent > ERPCServer::kMaxHeldBytesPerClient;
        if (overLimit) {
            // A client that does not read must not hold the server's memory.
            closeSoonLocked();
        } else {
            heldBytes_ += unsent;
            waiting_.push_back({frame, offset});
            // Only the first queued frame posts writeQueued; later ones find writing_ set and just
            // join the queue.
            if (!writing_) {
                writing_ = true;
                asio::post(strand_, [self = shared_from_this()] { self->writeQueued(); });
            }
        }
    }
    // The notice goes out after writeMutex_ has been released.
    if (overLimit) {
        server_.notice("slow reader " + address_,
                       "disconnected " + address_ + ": it did not read what it was sent");
    }
    return !overLimit;
}

void ServerConnection::writeQueued() {
    auto batch = std::make_shared<std::vector<PendingWrite>>();
    {
        std::lock_guard lock(writeMutex_);
        if (writeClosed_) return;
        // Takes the whole queue at once, so one gather write sends everything that was waiting.
        batch->assign(std::make_move_iterator(waiting_.begin()),
                      std::make_move_iterator(waiting_.end()));
        waiting_.clear();
        if (batch->empty()) {
            // Clearing writing_ under the lock lets the next queue call send directly again.
            writing_ = false;
            return;
        }
    }
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(batch->size());
    size_t batchBytes = 0;
    for (const PendingWrite& write : *batch) {
        buffers.emplace_back(write.frame->data() + write.offset,
                             write.frame->size() - write.offset);
        batchBytes += write.frame->size() - write.offset;
    }
    // The batch stays counted in heldBytes_ until the socket has taken it.
    asio::async_write(socket_, buffers,
                      asio::bind_executor(strand_, [self = shared_from_this(), batch, batchBytes](
                                                       error_code ec, size_t) {
                          {
                              // The bytes stop counting only now; the captured batch kept every
                              // frame's shared buffer alive while the socket took it, and success
                              // loops back for frames queued in the meantime.
                              std::lock_guard lock(self->writeMutex_);
                              self->heldBytes_ -= batchBytes;
                          }
                          if (ec) {
                              self->close();
                          } else {
                              self->writeQueued();
                          }
                      }));
}

void ServerConnection::closeSoon() {
    std::lock_guard lock(writeMutex_);
    closeSoonLocked();
}

void ServerConnection::closeSoonLocked() {
    // Repeated calls post close only once.
    if (writeClosed_) return;
    writeClosed_ = true;
    waiting_.clear();
    // The socket is closed on the strand, where reads and the deadline timer run, so the close is
    // posted instead of done here.
    asio::post(strand_, [self = shared_from_this()] { self->close(); });
}

void ServerConnection::close() {
    // A read error, a write error, the frame deadline and closeSoon can all reach close; only the
    // first call acts.
    if (closed_) return;
    closed_ = true;
    {
        // Closing the descriptor under writeMutex_ means a queue call on another thread either
        // sends before it or sees writeClosed_ and sends nothing.
        std::lock_guard lock(writeMutex_);
        writeClosed_ = true;
        waiting_.clear();
        error_code ec;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }
    frameDeadline_.cancel();
    // Reporting 0 takes this connection's unfinished bytes out of the server's total.
    if (reportedUnfinished_ != 0) {
        reportedUnfinished_ = 0;
        server_.unfinishedFrame(id_, 0, frameBegan_);
    }
    server_.forget(id_, address_);
    server_.deliver({ServerEventKind::Disconnected, id_, {}});
}

}  // namespace vellora::messaging
