// What the library's HTTP side and the handler that answers it exchange: a
// request as read from the connection, and the reply to send back. Beast and
// asio stay behind the HTTP side; the handler sees plain text and numbers.
//
// HttpHandler's functions are called on the I/O threads, several at once for
// different connections; they must not block (no waits, no network I/O).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/unique_fd.h"

namespace vellora::library {

// Valid for the duration of the call it is passed to.
struct HttpRequest {
    std::string_view method;         // "GET", "HEAD", "POST", ...
    std::string_view target;         // as sent: path and query
    std::string_view host;           // the Host header, or empty
    std::string_view range;          // the Range header, or empty
    std::string_view cookie;         // the Cookie header, or empty
    std::string_view authorization;  // the Authorization header, or empty
    std::string_view body;
    std::string localAddress;  // where the connection came in
    uint16_t localPort = 0;
    std::string peerAddress;  // who sent it
};

// The sending side of an event stream (text/event-stream), which a
// connection keeps open and writes to whenever the stream has something:
// the stream says when, the connection takes it when it can, so that a slow
// reader holds back nobody but itself.
class HttpEventStream {
  public:
    virtual ~HttpEventStream() = default;
    // Called once, on the connection's strand, when the reply's head is
    // out. From then on `wake` may be called from any thread, any number of
    // times; the connection then soon calls take(). It only posts.
    virtual void open(std::function<void()> wake) = 0;
    // What to send next, in order; empty when there is nothing. On the
    // connection's strand.
    virtual std::vector<std::shared_ptr<const std::string>> take() = 0;
    // The connection has ended; no call follows. On the connection's
    // strand, or wherever the connection goes when it never opened.
    virtual void closed() = 0;
};

struct HttpReply {
    // A part of an open file, sent as the body in place of `body`.
    struct FilePart {
        UniqueFd file;
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    unsigned status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the type and length
    std::string body;
    std::optional<FilePart> file;

    // A reply given later, once work elsewhere (another thread) is done:
    // the connection calls `later` once, on its strand, with a function
    // that sends the reply; that may be called once, from any thread.
    using Respond = std::function<void(HttpReply)>;
    std::function<void(Respond)> later;
    // An event stream: after a head of 200 and text/event-stream, the
    // connection sends what the stream gives until either side ends it.
    std::shared_ptr<HttpEventStream> events;
};

struct HttpHandler {
    // The reply to a request, or nullopt when the service cannot answer yet
    // (it has no index). With `mustAnswer` (the wait is over), it answers
    // whatever its state.
    std::function<std::optional<HttpReply>(const HttpRequest&, bool mustAnswer)> answer;
    // Calls `wake` once, on any thread, when a request that got nullopt may
    // be answered: at once when that is so already, or when the service
    // stops. `wake` only posts; it does not block.
    std::function<void(std::function<void()> wake)> whenReady;
};

}  // namespace vellora::library
