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
// Two faults that would otherwise stop the jukebox are watched for by
// checkProgress(), which the owner calls about once a second:
// - A song that makes no playback progress for the stall time-out while it
//   is meant to play (loading or playing, not paused by the operator) ends as
//   Failed, like a dead address: a source that sends a byte now and then
//   never trips mpv's network time-out.
// - A failing audio output is the player's fault, not the song's: the song
//   does not end (playState() reads Waiting, so the scheduler keeps its row),
//   the output callback says so once per failure spell, and the song is
//   opened again every kOutputRetry until the output works.
//
// The player's visible part is a PlayerWindow of the front end's (none when
// headless): the window operations act on it, and without one they read 0
// or false and change nothing, as on a player never created.
//
// Lives on one thread, the owner's (the server's main thread): every call,
// processEvents() included, happens there. mpv calls the wakeup callback on
// its own threads; the owner must then arrange for processEvents() to run on
// its thread, never call into the player from the callback.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/result.h"
#include "server/core/scheduled_player.h"
#include "server/player/player_window.h"

struct mpv_handle;
struct mpv_event_property;
struct mpv_event;

namespace vellora::server {

class MediaPlayerControl : public ScheduledPlayer {
  public:
    struct Settings {
        // mpv audio output: "auto" lets mpv choose; else "pulse", "alsa",
        // "pipewire" or "null".
        std::string audioOutput = "auto";
        // mpv's audio device within that output ("alsa/default", ...); empty
        // for the output's own choice.
        std::string audioDevice{};
        // How long a stalled network stream may keep a song from ending.
        int networkTimeoutSeconds = 15;
        // How long a song may make no progress while it should play.
        std::chrono::seconds stallTimeout{20};
        // The clock checkProgress() reads; tests give their own.
        std::function<std::chrono::steady_clock::time_point()> clock{};
    };
    static constexpr std::chrono::seconds kOutputRetry{10};
    // Why a song stopped playing.
    enum class EndReason { Finished, Stopped, Failed, Refused };
    using WakeupCallback = std::function<void()>;
    // Called on the owner's thread with the address (GBK) and, for Failed
    // and Refused, what went wrong.
    using EndedCallback =
        std::function<void(const std::string& url, EndReason, const std::string&)>;
    // Called on the owner's thread when the audio output starts failing
    // (`failing`, with what went wrong) and when a song plays again after that.
    using OutputCallback = std::function<void(bool failing, const std::string& detail)>;
    // What the operator is told of such a call: a line for the log and the
    // window's status bar.
    static std::string outputReport(bool failing, const std::string& detail);
    // What a view of the player shows, as mpv last reported it (observed
    // properties: mpv says when they change; nobody polls).
    struct Observed {
        double position = 0;  // seconds into the song
        double duration = 0;  // seconds; 0 while unknown
        bool paused = false;
        bool idle = true;  // no song loaded
        int volume = 100;
        bool muted = false;
    };
    // Called on the owner's thread, from processEvents(), after a change.
    using ObservedCallback = std::function<void(const Observed&)>;

    MediaPlayerControl();
    ~MediaPlayerControl() override;
    MediaPlayerControl(const MediaPlayerControl&) = delete;
    MediaPlayerControl& operator=(const MediaPlayerControl&) = delete;

    // Set both before create().
    void setWakeupCallback(WakeupCallback callback) { wakeup_ = std::move(callback); }
    void setEndedCallback(EndedCallback callback) { ended_ = std::move(callback); }
    void setOutputCallback(OutputCallback callback) { output_ = std::move(callback); }
    void setObservedCallback(ObservedCallback callback) { observedCallback_ = std::move(callback); }
    const Observed& observed() const { return observed_; }

    // The window the window operations act on; nullptr for none. The window
    // must outlive its use: a front end whose window goes first sets nullptr.
    void setWindow(PlayerWindow* window) { window_ = window; }

    // Creates and initializes the mpv handle. False (errorText() says why)
    // leaves the player empty: the server then runs without sound.
    bool create(const Settings& settings);
    // Stops playback, destroys the handle and closes the window.
    void close();

    // Window operations. Without a value: the window's figure. With one:
    // moves that edge (or sizes by it), keeping the other three figures, and
    // returns 1 when the window now stands there, else 0.
    int left(std::optional<int> value = std::nullopt);
    int top(std::optional<int> value = std::nullopt);
    int width(std::optional<int> value = std::nullopt);
    int height(std::optional<int> value = std::nullopt);
    // Moves and sizes the window in one step; a figure not given keeps its value.
    void move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
              std::optional<int> height);
    // Without a value: whether the window shows. With one: shows or hides it
    // and returns whether it showed before.
    bool visible(std::optional<bool> value = std::nullopt);
    // Without a value: whether the window is enabled. With one: enables or
    // disables it and returns whether it was disabled before.
    bool enabled(std::optional<bool> value = std::nullopt);
    // Handles mpv's pending events; the owner calls it after each wakeup.
    void processEvents();
    // Ends a stalled song and retries a failed audio output (see above); the
    // owner calls it about once a second.
    void checkProgress();

    // With a value, asks mpv to open it and returns at once: mpv loads on its
    // own thread (it may be busy playing out the last song's end), and a
    // refusal arrives later through processEvents() as a Failed end.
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
    // OutputFailed: the song is held while the audio output fails.
    enum class Phase { Idle, Loading, Loaded, OutputFailed };

    // Stops playback and destroys the handle; the window stays.
    void closePlayer();
    // The window's figure that `field` picks, optionally set first (see left()).
    int edge(int PlayerWindow::Place::*field, std::optional<int> value);
    bool getFlag(const char* property);
    std::optional<double> getDouble(const char* property);
    std::string getText(const char* property);
    void endCurrent(EndReason reason, const std::string& detail);
    void propertyChanged(const mpv_event_property& property);
    // Asks mpv to open url_ and enters Loading; an error when mpv refused at once.
    Status load();
    // mpv's answer to the last load(): the entry it plays, or why it cannot.
    void loadReplied(const mpv_event& reply);
    void outputFailed(const std::string& detail);
    std::chrono::steady_clock::time_point now() const;

    struct HandleDeleter {
        void operator()(mpv_handle* h) const;
    };
    std::unique_ptr<mpv_handle, HandleDeleter> mpv_;
    PlayerWindow* window_ = nullptr;
    WakeupCallback wakeup_;
    EndedCallback ended_;
    OutputCallback output_;
    ObservedCallback observedCallback_;
    Observed observed_;
    std::string errorText_;
    std::chrono::seconds stallTimeout_{20};
    std::function<std::chrono::steady_clock::time_point()> clock_;

    // The song the player holds: its address (GBK), mpv's playlist entry
    // for it, and where it stands.
    std::string url_;
    int64_t entry_ = -1;        // -1 until mpv replied to the load
    uint64_t loadRequest_ = 0;  // tags the last load's reply
    int64_t startedEntry_ = -1;
    Phase phase_ = Phase::Idle;

    // Progress of the song: the last position seen and when it last moved
    // (or the song was opened, or was seen paused by the operator).
    std::optional<double> lastPosition_;
    std::chrono::steady_clock::time_point progressAt_;
    // The output's failure spell: whether one is on, and the last failure.
    bool outputFailing_ = false;
    std::chrono::steady_clock::time_point outputFailedAt_;
};

}  // namespace vellora::server
