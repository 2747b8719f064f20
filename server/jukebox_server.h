// JukeboxServer: the composition root of vellora-server's core. Owns the
// request queue, the transport and its intake, the player, the playback
// scheduler, the library service that listeners search (an empty library
// without a music folder) and the guests' web page on the library's port;
// starts them in order (player, transport, library and page) and stops them
// in reverse.
//
// Lives on the main thread; the parts it owns say which threads they use. The
// front end (headless or window) drives it: before start() it sets the
// player's wakeup callback and the main-thread wake (setMainThreadWake); it
// runs processEvents() of the player on the main thread after each wakeup,
// runMainThreadJobs() after each main-thread wake, and once a second calls
// player().checkProgress(), scheduler().tick() and tellGuestsPosition().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/base/owner_inbox.h"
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
#include "web/event_hub.h"
#include "web/guest_api.h"
#include "web/guest_feed.h"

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

    // How the web API asks for the main thread (its skip and remove run
    // there): `wake` must only post a call of runMainThreadJobs() to the
    // main thread. Before start().
    void setMainThreadWake(std::function<void()> wake);
    void runMainThreadJobs();
    // Tells the guests' pages where the playing song stands; once a second.
    void tellGuestsPosition();

    RequestQueue& queue() { return queue_; }
    RequestIntake& intake() { return intake_; }
    messaging::ERPCServer& transport() { return transport_; }
    MediaPlayerControl& player() { return player_; }
    PlaybackScheduler& scheduler() { return scheduler_; }
    library::LibraryService& library() { return library_; }
    const std::string& errorText() const { return errorText_; }
    const std::string& playerError() const { return player_.errorText(); }
    // The key of the operator's page, or empty when it could not be kept
    // (operatorKeyError() says why): then nobody may skip or remove.
    const std::string& operatorKey() const { return operatorKey_; }
    const std::string& operatorKeyError() const { return operatorKeyError_; }
    const web::EventHub& guests() const { return *hub_; }

  private:
    // The operator key, the feed of the guests' pages and their API, which
    // the library's HTTP side answers with.
    void startGuestPage(const ServerOptions& options);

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
    std::shared_ptr<web::EventHub> hub_ = std::make_shared<web::EventHub>();
    std::shared_ptr<web::GuestFeed> feed_;
    std::unique_ptr<web::GuestApi> guestApi_;
    std::shared_ptr<OwnerInbox<std::function<void()>>> mainThreadJobs_;
    std::string operatorKey_;
    std::string operatorKeyError_;
    std::string errorText_;
};

}  // namespace vellora::server
