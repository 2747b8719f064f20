// JukeboxServer: the composition root of vellora-server's core. Owns the
// request queue, the transport and its intake, the player, the playback
// scheduler and, when a music folder is given, the library service that
// listeners search; starts them in order (player, transport, library) and
// stops them in reverse.
//
// Lives on the main thread; the parts it owns say which threads they use. The
// front end (headless or window) drives it: it sets the player's wakeup
// callback before start(), runs processEvents() of the player on the main
// thread after each wakeup, and once a second calls player().checkProgress()
// and then scheduler().tick().
#pragma once

#include <string>

#include "common/messaging/erpc_server.h"
#include "common/net/io_threads.h"
#include "library/library_service.h"
#include "server/core/now_playing_display.h"
#include "server/core/playback_scheduler.h"
#include "server/core/request_intake.h"
#include "server/core/request_queue.h"
#include "server/core/status_channel.h"
#include "server/player/media_player_control.h"
#include "server/server_options.h"

namespace vellora::server {

class JukeboxServer {
  public:
    explicit JukeboxServer(NowPlayingDisplay& display)
        : transport_(io_.context()),
          intake_(queue_),
          channel_(transport_),
          scheduler_(queue_, player_, channel_, display),
          library_(io_.context()) {}
    ~JukeboxServer() { stop(); }

    // Creates the player (a failure leaves the server without sound, see
    // playerError()), starts listening for clients and, with a library
    // folder, serving it. False with errorText() when the transport cannot
    // listen or the library cannot be served.
    [[nodiscard]] bool start(const ServerOptions& options);
    void stop();

    RequestQueue& queue() { return queue_; }
    RequestIntake& intake() { return intake_; }
    messaging::ERPCServer& transport() { return transport_; }
    MediaPlayerControl& player() { return player_; }
    PlaybackScheduler& scheduler() { return scheduler_; }
    library::LibraryService& library() { return library_; }
    const std::string& errorText() const { return errorText_; }
    const std::string& playerError() const { return player_.errorText(); }

  private:
    // The program's I/O threads, one per processor up to this many: the
    // transport and the library's HTTP side share them, and no connection
    // costs a thread.
    static constexpr int kIoThreads = 4;

    // First made and last gone: the transport and the library run on it.
    net::IoThreads io_{kIoThreads};
    RequestQueue queue_;
    messaging::ERPCServer transport_;
    RequestIntake intake_;
    MediaPlayerControl player_;
    TransportStatusChannel channel_;
    PlaybackScheduler scheduler_;
    library::LibraryService library_;
    std::string errorText_;
};

}  // namespace vellora::server
