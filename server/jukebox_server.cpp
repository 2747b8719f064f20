#include "server/jukebox_server.h"

#include <cassert>

#include "common/base/data_directory.h"
#include "web/operator_key.h"

namespace vellora::server {

bool JukeboxServer::start(const ServerOptions& options) {
    queue_.setLimits({.maxRows = options.maxQueueRows, .maxBytes = options.maxQueueBytes});
    transport_.setMaxConnections(options.maxConnections);
    transport_.setMaxConnectionsPerAddress(options.maxConnectionsPerAddress);
    io_.start();
    bool listening = transport_.start(options.port, [this](const messaging::TransportEvent& event) {
        intake_.onServerEvent(event);
    });
    // The player comes after the port is open, so that clients may connect
    // while mpv starts; the first tick that plays runs after start() returns.
    // It comes when the port cannot be had too: the window runs on, and its
    // operator's own requests play. Without a player the server still takes
    // requests (see playerError()).
    player_.create({.audioOutput = options.audioOutput,
                    .audioDevice = options.audioDevice,
                    .stallTimeout = std::chrono::seconds(options.stallTimeoutSeconds)});
    if (!listening) {
        errorText_ = transport_.errorText();
        io_.stop();
        return false;
    }
    // One address may hold as many HTTP connections as TCP ones: behind a
    // guest network's router, many phones share an address.
    library::HttpLimits httpLimits;
    httpLimits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    library_.setHttpLimits(httpLimits);
    startGuestPage(options);
    // Listeners' machines search the library and guests' phones open the
    // page, so it answers on every interface.
    if (!library_.start(options.libraryFolder, "0.0.0.0", options.libraryPort)) {
        errorText_ = "music library and web page: " + library_.errorText();
        feed_->stop();
        transport_.stop();
        io_.stop();
        return false;
    }
    return true;
}

void JukeboxServer::startGuestPage(const ServerOptions& options) {
    Result<std::filesystem::path> directory =
        chooseDataDirectory(dataDirectoryInputs(options.dataDirectory));
    Result<std::string> key = directory ? web::loadOrMakeOperatorKey(*directory)
                                        : Result<std::string>(Error{directory.error()});
    if (key) {
        operatorKey_ = *key;
    } else {
        operatorKeyError_ = key.error();
    }
    auto index = [this] { return library_.index(); };
    feed_ = std::make_shared<web::GuestFeed>(io_.context(), queue_, hub_, index);
    assert(mainThreadJobs_ && "setMainThreadWake() comes before start()");
    guestApi_ = std::make_unique<web::GuestApi>(
        queue_, index, hub_, feed_,
        web::GuestApi::Settings{.maxWaiting = options.webMaxWaiting, .operatorKey = operatorKey_},
        [jobs = mainThreadJobs_](std::function<void()> job) { jobs->put(std::move(job)); });
    library_.setPageHandler(guestApi_->handler());
    feed_->start();
}

void JukeboxServer::setMainThreadWake(std::function<void()> wake) {
    mainThreadJobs_ = std::make_shared<OwnerInbox<std::function<void()>>>(std::move(wake));
}

void JukeboxServer::runMainThreadJobs() {
    for (std::function<void()>& job : mainThreadJobs_->take()) job();
}

void JukeboxServer::tellGuestsPosition() {
    if (!feed_) return;
    const MediaPlayerControl::Observed& observed = player_.observed();
    std::optional<double> position, duration;
    if (!observed.idle) position = observed.position;
    if (!observed.idle && observed.duration > 0) duration = observed.duration;
    feed_->tellPosition(position, duration);
}

// The transport and the library wait for their handlers on the I/O threads,
// so those stop last.
void JukeboxServer::stop() {
    // A job still waiting for the main thread holds its web connection open,
    // and the HTTP side waits for its connections: the jobs go first.
    if (mainThreadJobs_) {
        mainThreadJobs_->close();
        (void)mainThreadJobs_->take();
    }
    if (feed_) feed_->stop();
    library_.stop();
    transport_.stop();
    io_.stop();
    player_.close();
}

}  // namespace vellora::server
