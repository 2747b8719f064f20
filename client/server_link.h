// ServerLink: the client's connection to its jukebox server, kept up by a
// thread of its own.
//
// start() begins the link thread. It makes the first attempt (ERPCClient,
// a fresh one per attempt since an ERPCClient connects once), reports
// Connecting, then Connected or Failed, and then keeps the link up: when an
// established connection ends it reports Disconnected and tries again; after
// a failed attempt it waits and tries again. The waits grow from
// Backoff::first, doubling, to Backoff::longest (1 s to 30 s), and start
// again from `first` once a connection stood. Each retry reports Connecting,
// then Connected, or on failure Failed again (nothing stood yet) or
// Disconnected (a connection stood before). With no usable address (nothing
// for `server`) the one attempt fails and no retry follows.
//
// serverConnected() is the result of the FIRST attempt: set once, before
// the callbacks that report that attempt's end, and never changed after
// (the search button depends on it).
//
// From the server the link takes the "当前播放" message alone (field 1
// exactly those GBK bytes) and reports its field 2; every other message,
// "播放位置" included, is ignored.
//
// Threads:
// - Callbacks::stateChanged and Callbacks::firstAttemptEnded run on the link
//   thread, in order; Callbacks::nowPlaying runs on the transport's event
//   thread of the current connection. A GUI posts them to its own thread.
//   None is called under a lock of the link's, so a callback may call
//   sendSongRequest() or serverConnected(), but never stop().
// - sendSongRequest(), serverConnected() and lastError() are thread-safe.
// - start() and stop() belong to the owner's thread. stop() wakes a waiting
//   link at once; an attempt that is running finishes first (at most
//   ERPCClient::kConnectTimeout) and reports nothing. After stop() returns
//   no callback runs.
//   The destructor stops.
//
// mutex_ guards client_, generation_, dropped_, stopping_ and lastError_.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "client/link_state.h"
#include "common/net/host_port.h"

namespace vellora::messaging {
class ERPCClient;
}

namespace vellora::client {

// The waits between attempts: `first`, doubling up to `longest`.
struct LinkBackoff {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{30000};
};

class ServerLink {
  public:
    using Backoff = LinkBackoff;

    struct Callbacks {
        // The connection's state changed (link thread).
        std::function<void(LinkState state)> stateChanged;
        // The first attempt ended; `connected` equals serverConnected()
        // (link thread, once, right after stateChanged reported the outcome).
        // The window loads its lists now.
        std::function<void(bool connected)> firstAttemptEnded;
        // The server announced the song that has started: the title, GBK
        // (transport event thread).
        std::function<void(const std::string& title)> nowPlaying;
    };

    ServerLink(std::optional<net::HostPort> server, Callbacks callbacks, Backoff backoff = {});
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Starts the link thread; call once.
    void start();
    // Ends the link: closes the connection and joins the thread. Idempotent.
    void stop();

    // The result of the first attempt; false until it ended.
    bool serverConnected() const noexcept { return serverConnected_.load(); }

    // Sends the request message "点歌", title, address (GBK) to the server.
    // True when it was handed to a live connection, false when there is
    // none (the window then says "未连接，点歌未发送") or the message is over
    // the frame limit.
    bool sendSongRequest(std::string_view title, std::string_view address);

    // Why the last attempt failed or the connection ended, for a person;
    // empty while connected.
    std::string lastError() const;

  private:
    void run();
    // One attempt; true when connected (the client is then installed).
    bool attempt();
    // Waits for `delay`, or less when stop() is called; false when stopping.
    bool waitFor(std::chrono::milliseconds delay);
    // Waits until the connection drops or stop() is called; false when stopping.
    bool waitForDrop();
    void closeCurrent();
    bool stopping() const;
    void report(LinkState state);

    const std::optional<net::HostPort> server_;
    const Callbacks callbacks_;
    const Backoff backoff_;
    std::atomic<bool> serverConnected_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<messaging::ERPCClient> client_;  // the live connection, or null
    unsigned generation_ = 0;                        // counts attempts; tags handlers
    bool dropped_ = false;                           // client_'s connection ended
    bool stopping_ = false;
    std::string lastError_;

    std::thread thread_;  // owner's thread only
};

}  // namespace vellora::client
