// MediaPlayerControl: the server's loudspeaker, on libmpv.
//
// One mpv handle, created with our own options only: no user configuration,
// no scripts, no video, no stream-site hook, no external references. Only
// http:// and https:// addresses are opened; any other address (a file path,
// another scheme, the empty text) is refused without reaching mpv and reads
// as stopped, so a request from the network can never make the server open
// local files or special sources.
//
// Operations that may set a value take it as an optional (the given-flag):
// with a value they write it first; in every case they read the value back
// and return what the player now reports. Texts in and out are GBK. Before
// create(), or when it failed, every read gives an empty text, 0 or false
// and every write does nothing.
//
// Lives on one thread, the owner's (the server's main thread): every call,
// processEvents() included, happens there. mpv calls the wakeup callback on
// its own threads; the owner must then arrange for processEvents() to run on
// its thread, never call into the player from the callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/scheduled_player.h"

struct mpv_handle;

namespace vellora::server {

class MediaPlayerControl : public ScheduledPlayer {
  public:
    struct Settings {
        // mpv audio output: "auto" lets mpv choose; else "pulse", "alsa",
        // "pipewire" or "null".
        std::string audioOutput = "auto";
        // How long a stalled network stream may keep a song from ending.
        int networkTimeoutSeconds = 15;
    };
    // Why a song stopped playing.
    enum class EndReason { Finished, Stopped, Failed, Refused };
    using WakeupCallback = std::function<void()>;
    // Called on the owner's thread with the address (GBK) and, for Failed
    // and Refused, what went wrong.
    using EndedCallback =
        std::function<void(const std::string& url, EndReason, const std::string&)>;

    MediaPlayerControl();
    ~MediaPlayerControl() override;
    MediaPlayerControl(const MediaPlayerControl&) = delete;
    MediaPlayerControl& operator=(const MediaPlayerControl&) = delete;

    // Set both before create().
    void setWakeupCallback(WakeupCallback callback) { wakeup_ = std::move(callback); }
    void setEndedCallback(EndedCallback callback) { ended_ = std::move(callback); }

    // Creates and initializes the mpv handle. False (errorText() says why)
    // leaves the player empty: the server then runs without sound.
    bool create(const Settings& settings);
    // Stops playback and destroys the handle.
    void close();
    // Handles mpv's pending events; the owner calls it after each wakeup.
    void processEvents();

    std::string url(std::optional<std::string_view> value = std::nullopt) override;
    PlayState playState() override;
    std::string versionInfo();

    void play();
    void pause();
    void stop();
    std::string currentPositionString() override;
    double currentPosition(std::optional<double> seconds = std::nullopt);

    // A tag of the current song by name ("Title", "Author", "Album", ...).
    std::string getItemInfo(std::string_view attribute);
    std::string durationString();
    int duration();
    std::string name();
    std::string sourceURL();

    int volume(std::optional<int> value = std::nullopt);
    bool mute(std::optional<bool> value = std::nullopt);

    // Network figures: fill state of the stream cache (0-100) and the audio bit rate.
    int bufferingProgress();
    int bitRate();

    const std::string& errorText() const { return errorText_; }

  private:
    enum class Phase { Idle, Loading, Loaded };

    bool getFlag(const char* property);
    std::optional<double> getDouble(const char* property);
    std::string getText(const char* property);
    void endCurrent(EndReason reason, const std::string& detail);

    struct HandleDeleter {
        void operator()(mpv_handle* h) const;
    };
    std::unique_ptr<mpv_handle, HandleDeleter> mpv_;
    WakeupCallback wakeup_;
    EndedCallback ended_;
    std::string errorText_;

    // The song the player holds: its address (GBK), mpv's playlist entry
    // for it, and where it stands.
    std::string url_;
    int64_t entry_ = -1;
    int64_t startedEntry_ = -1;
    Phase phase_ = Phase::Idle;
};

}  // namespace vellora::server
