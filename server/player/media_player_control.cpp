/*
 * Wraps one libmpv handle as the server's song player. create() builds an audio-only mpv with
 * restricted options, installs a wakeup hook and observes six properties for the view. url()
 * checks the address and load() sends an asynchronous loadfile tagged with loadRequest_;
 * processEvents() drains mpv's events and matches the load reply and the end-of-file events
 * against entry_, so ends of replaced songs are ignored. phase_ drives playState(), and
 * checkProgress() ends stalled songs and reloads a song held by a failing audio output. Every end
 * of a song goes through endCurrent(), which returns to Idle and reports to the ended callback.
 */
#include "server/player/media_player_control.h"

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/text/gbk_codec.h"
#include "common/text/gbk_text.h"
#include "server/player/play_time_text.h"

namespace vellora::server {
namespace {

bool isWebAddress(std::string_view url) {
    std::string lower = text::lowerAscii(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// unique_ptr calls this on every path that drops the handle, including create()'s early returns,
// so a half-built mpv instance is also terminated and destroyed.
void MediaPlayerControl::HandleDeleter::operator()(mpv_handle* h) const {
    mpv_terminate_destroy(h);
}

MediaPlayerControl::MediaPlayerControl() = default;

MediaPlayerControl::~MediaPlayerControl() {
    close();
}

bool MediaPlayerControl::create(const Settings& settings) {
    // Any previous handle goes first, so a create() that fails leaves the player empty rather than
    // keeping the old one.
    closePlayer();
    std::unique_ptr<mpv_handle, HandleDeleter> h(mpv_create());
    if (!h) {
        errorText_ = "libmpv could not create a player (is LC_NUMERIC set to C?)";
        return false;
    }
    // A player that only ever plays one web address at a time: nothing of the
    // user's mpv set-up, nothing that reaches local files, other protocols or
    // other programs.
    const std::pair<const char*, std::string> options[] = {
        {"config", "no"},        // no user configuration files
        {"load-scripts", "no"},  // no user scripts
        {"ytdl", "no"},          // no stream-site hook (an outside program)
        {"osc", "no"},
        // mpv's own scripts: each would hold a Lua interpreter and a thread.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"vid", "no"},  // audio only
        {"vo", "null"},
        {"audio-display", "no"},
        {"idle", "yes"},              // stay ready between songs
        {"access-references", "no"},  // a media file may not pull in others
        {"load-unsafe-playlists", "no"},
        // Streams opened by the demuxer may only use the web's protocols.
        {"demuxer-lavf-o", "protocol_whitelist=[http,https,tcp,tls,crypto]"},
        {"network-timeout", std::to_string(settings.networkTimeoutSeconds)},
        {"ao", settings.audioOutput == "auto" ? std::string() : settings.audioOutput},
        {"audio-device", settings.audioDevice},
    };
    for (const auto& [name, value] : options) {
        // An empty value keeps mpv's default: "auto" for ao becomes the empty text above, and so
        // does an empty audioDevice.
        if (value.empty()) continue;
        int status = mpv_set_option_string(h.get(), name, value.c_str());
        // The first refused option aborts create(); h then goes out of scope and its deleter
        // destroys the handle, so mpv_ stays empty.
        if (status < 0) {
            errorText_ = std::string("libmpv refused the option ") + name + "=" + value + ": " +
                         mpv_error_string(status);
            return false;
        }
    }
    // mpv passes `this` back as the argument and calls from its own threads; the lambda only
    // forwards to wakeup_, which must therefore be set before create().
    mpv_set_wakeup_callback(
        h.get(),
        [](void* self) {
            auto* player = static_cast<MediaPlayerControl*>(self);
            if (player->wakeup_) player->wakeup_();
        },
        this);
    // A failure here also destroys h on return, like a refused option.
    int status = mpv_initialize(h.get());
    if (status < 0) {
        errorText_ = std::string("libmpv could not start: ") + mpv_error_string(status);
        return false;
    }
    // What the window's player strip shows; mpv reports each change as an event.
    mpv_observe_property(h.get(), 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h.get(), 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h.get(), 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h.get(), 0, "idle-active", MPV_FORMAT_FLAG);
    mpv_observe_property(h.get(), 0, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h.get(), 0, "mute", MPV_FORMAT_FLAG);
    // Reached only by a fully started handle: the error is cleared, settings copied and any
    // failure spell reset before mpv_ takes ownership.
    errorText_.clear();
    stallTimeout_ = settings.stallTimeout;
    clock_ = settings.clock;
    outputFailing_ = false;
    mpv_ = std::move(h);
    return true;
}

// With kOutputRetry at 10 s this gives "audio output failed (detail): the song waits, and the
// output is tried again every 10 s".
std::string MediaPlayerControl::outputReport(bool failing, const std::string& detail) {
    if (!failing) return "audio output works again";
    return "audio output failed (" + detail +
           "): the song waits, and the output is tried again every " +
           std::to_string(kOutputRetry.count()) + " s";
}

void MediaPlayerControl::close() {
    closePlayer();
    if (window_) window_->close();
}

void MediaPlayerControl::closePlayer() {
    if (!mpv_) return;
    // The wakeup callback is removed before the handle goes, so mpv holds no pointer to this
    // object past this point; the song state is then reset so no later event matches.
    mpv_set_wakeup_callback(mpv_.get(), nullptr, nullptr);
    mpv_.reset();
    phase_ = Phase::Idle;
    entry_ = startedEntry_ = -1;
}

void MediaPlayerControl::processEvents() {
    // Drains without waiting (time-out 0) until mpv has no event; the loop tests mpv_ because a
    // shutdown event drops the handle.
    while (mpv_) {
        mpv_event* event = mpv_wait_event(mpv_.get(), 0);
        switch (event->event_id) {
            case MPV_EVENT_NONE:
                return;
            case MPV_EVENT_START_FILE:
                // Remembered so that FILE_LOADED counts only for the entry the last load's reply
                // named; while entry_ is still -1 no FILE_LOADED matches.
                startedEntry_ = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                break;
            case MPV_EVENT_FILE_LOADED:
                if (phase_ == Phase::Loading && startedEntry_ == entry_) phase_ = Phase::Loaded;
                break;
            case MPV_EVENT_END_FILE: {
                auto* end = static_cast<mpv_event_end_file*>(event->data);
                // Ends of songs that were replaced meanwhile are old news.
                if (end->playlist_entry_id != entry_ || phase_ == Phase::Idle) break;
                switch (end->reason) {
                    case MPV_END_FILE_REASON_EOF:
                        // A song that played to its end proves the output works, so a failure
                        // spell is closed before the end is reported.
                        if (outputFailing_) {
                            outputFailing_ = false;
                            if (output_) output_(false, {});
                        }
                        endCurrent(EndReason::Finished, {});
                        break;
                    case MPV_END_FILE_REASON_ERROR:
                        // An output that could not start holds the song instead of ending it: the
                        // phase becomes OutputFailed and checkProgress() reopens it later.
                        if (end->error == MPV_ERROR_AO_INIT_FAILED) {
                            outputFailed(mpv_error_string(end->error));
                        } else {
                            endCurrent(EndReason::Failed, mpv_error_string(end->error));
                        }
                        break;
                    case MPV_END_FILE_REASON_REDIRECT: {
                        // A playlist: its entries could point anywhere, so none is played.
                        const char* stopCommand[] = {"stop", nullptr};
                        mpv_command(mpv_.get(), stopCommand);
                        endCurrent(EndReason::Failed, "playlists are not played");
                        break;
                    }
                    default:
                        // Any other reason, such as a stop, reads as Stopped.
                        endCurrent(EndReason::Stopped, {});
                }
                break;
            }
            case MPV_EVENT_COMMAND_REPLY:
                loadReplied(*event);
                break;
            case MPV_EVENT_PROPERTY_CHANGE:
                propertyChanged(*static_cast<mpv_event_property*>(event->data));
                break;
            case MPV_EVENT_SHUTDOWN:
                // close() drops the handle; returning at once keeps mpv_wait_event from being
                // called on it.
                close();
                return;
            default:
                break;
        }
    }
}

void MediaPlayerControl::propertyChanged(const mpv_event_property& property) {
    std::string_view name = property.name;
    // A property without a value (no song: no time-pos) reads as its rest value.
    double number = property.format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property.data) : 0;
    bool flag = property.format == MPV_FORMAT_FLAG && *static_cast<int*>(property.data) != 0;
    if (name == "time-pos") {
        observed_.position = number;
    } else if (name == "duration") {
        observed_.duration = number;
    } else if (name == "pause") {
        observed_.paused = flag;
    } else if (name == "idle-active") {
        observed_.idle = flag;
    } else if (name == "volume") {
        // Truncated, not rounded: 57.9 shows as 57.
        observed_.volume = static_cast<int>(number);
    } else if (name == "mute") {
        observed_.muted = flag;
    } else {
        // Unobserved names return here, so the callback fires only for the six observed
        // properties.
        return;
    }
    if (observedCallback_) observedCallback_(observed_);
}

void MediaPlayerControl::endCurrent(EndReason reason, const std::string& detail) {
    // Idle is set before the callback, so a callback that opens the next song through url() finds
    // nothing to end a second time.
    phase_ = Phase::Idle;
    if (ended_) ended_(url_, reason, detail);
}

void MediaPlayerControl::outputFailed(const std::string& detail) {
    // Every failure restarts the retry clock, but the callback fires only once per spell:
    // outputFailing_ stays true until playback moves or a song finishes.
    phase_ = Phase::OutputFailed;
    outputFailedAt_ = now();
    if (outputFailing_) return;
    outputFailing_ = true;
    if (output_) output_(true, detail);
}

std::chrono::steady_clock::time_point MediaPlayerControl::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void MediaPlayerControl::checkProgress() {
    if (!mpv_) return;
    auto at = now();
    switch (phase_) {
        case Phase::Idle:
            return;
        case Phase::OutputFailed:
            // Example: a failure at t=100 s is retried at the first check at or after t=110 s; a
            // reload that mpv refuses at once ends the song as Failed.
            if (at - outputFailedAt_ >= kOutputRetry) {
                if (Status opened = load(); !opened) endCurrent(EndReason::Failed, opened.error());
            }
            return;
        case Phase::Loading:
        case Phase::Loaded:
            break;
    }
    // Time paused by the operator is no stall.
    if (getFlag("pause")) {
        // Resetting the clock times a stall from the end of the pause, not from when the song last
        // moved.
        progressAt_ = at;
        return;
    }
    std::optional<double> position = getDouble("time-pos");
    // Any change of time-pos counts, a seek backwards included; the first reading after load()
    // always differs from the empty lastPosition_.
    if (position && position != lastPosition_) {
        lastPosition_ = position;
        progressAt_ = at;
        // Moving playback proves the output works again, so the failure spell ends.
        if (outputFailing_) {
            outputFailing_ = false;
            if (output_) output_(false, {});
        }
        return;
    }
    // Example: with 20 s and no movement since t=50 s, the check at t=70 s stops mpv and ends the
    // song as Failed with "no progress for 20 s"; a song that never reports time-pos is timed from
    // load().
    if (at - progressAt_ >= stallTimeout_) {
        const char* stopCommand[] = {"stop", nullptr};
        mpv_command(mpv_.get(), stopCommand);
        endCurrent(EndReason::Failed,
                   "no progress for " + std::to_string(stallTimeout_.count()) + " s");
    }
}

std::string MediaPlayerControl::url(std::optional<std::string_view> value) {
    if (!mpv_) return {};
    if (value) {
        // The current song ends as Stopped first, so the ended callback still sees the old url_
        // before it is replaced.
        if (phase_ != Phase::Idle) endCurrent(EndReason::Stopped, {});
        url_ = *value;
        // Forgotten at once, so events of the replaced song no longer match.
        entry_ = -1;
        // A refused address never reaches loadfile; mpv is still told to stop so that the old song
        // does not keep playing.
        if (!isWebAddress(url_)) {
            const char* stopCommand[] = {"stop", nullptr};
            mpv_command(mpv_.get(), stopCommand);
            endCurrent(EndReason::Refused, "only http and https addresses are played");
            return url_;
        }
        if (Status opened = load(); !opened) endCurrent(EndReason::Failed, opened.error());
    }
    return url_;
}

Status MediaPlayerControl::load() {
    // url_ is kept in GBK; mpv is given UTF-8.
    std::string utf8 = text::gbkToUtf8(url_);
    const char* command[] = {"loadfile", utf8.c_str(), "replace", nullptr};
    // Asked without waiting: right after a song has ended, mpv's core may be
    // busy for a few hundred milliseconds while its output plays out what it
    // holds, and the caller (the tick that announces the song) must not wait
    // for that. mpv's reply names the playlist entry (loadReplied()); it
    // comes before any event of that entry.
    int status = mpv_command_async(mpv_.get(), ++loadRequest_, command);
    // On an immediate refusal the phase and entry stay as they were, and url() reports the end.
    if (status < 0) return Error{mpv_error_string(status)};
    // No event matches until loadReplied() names the new entry; the stall clock starts now.
    entry_ = -1;
    phase_ = Phase::Loading;
    lastPosition_.reset();
    progressAt_ = now();
    return {};
}

void MediaPlayerControl::loadReplied(const mpv_event& reply) {
    // Replies to loads that a later one replaced are old news.
    if (reply.reply_userdata != loadRequest_ || phase_ != Phase::Loading) return;
    // A failed reply ends the song even though mpv sends no matching END_FILE for it.
    if (reply.error < 0) {
        endCurrent(EndReason::Failed, mpv_error_string(reply.error));
        return;
    }
    const mpv_node& result = static_cast<mpv_event_command*>(reply.data)->result;
    // A reply that is not a map leaves entry_ at -1, so no later event of this song matches it.
    if (result.format != MPV_FORMAT_NODE_MAP) return;
    for (int i = 0; i < result.u.list->num; ++i) {
        if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id") {
            entry_ = result.u.list->values[i].u.int64;
        }
    }
}

PlayState MediaPlayerControl::playState() {
    if (!mpv_) return PlayState::Undefined;
    switch (phase_) {
        case Phase::Idle:
            return PlayState::Stopped;
        case Phase::Loading:
            return PlayState::Transitioning;
        case Phase::Loaded:
            // Pause is checked first, so a paused song that is also waiting for data reads Paused.
            if (getFlag("pause")) return PlayState::Paused;
            if (getFlag("paused-for-cache")) return PlayState::Buffering;
            return PlayState::Playing;
        case Phase::OutputFailed:
            return PlayState::Waiting;
    }
    return PlayState::Undefined;
}

std::string MediaPlayerControl::versionInfo() {
    return getText("mpv-version");
}

void MediaPlayerControl::play() {
    if (!mpv_) return;
    // An idle player with a remembered address reopens it from the start; a copy is passed because
    // url() assigns url_ from the given view.
    if (phase_ == Phase::Idle && !url_.empty()) {
        url(std::string(url_));
        return;
    }
    int no = 0;
    mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &no);
}

void MediaPlayerControl::pause() {
    if (!mpv_) return;
    int yes = 1;
    mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &yes);
}

void MediaPlayerControl::stop() {
    // Stopping an idle player does nothing and reports no end.
    if (!mpv_ || phase_ == Phase::Idle) return;
    const char* stopCommand[] = {"stop", nullptr};
    mpv_command(mpv_.get(), stopCommand);
    endCurrent(EndReason::Stopped, {});
}

std::string MediaPlayerControl::currentPositionString() {
    auto position = getDouble("time-pos");
    return position ? playTimeText(*position) : std::string();
}

double MediaPlayerControl::currentPosition(std::optional<double> seconds) {
    // A NaN or infinite seek is ignored; the returned position is mpv's own, 0 when it has none.
    if (mpv_ && seconds && std::isfinite(*seconds)) {
        double value = *seconds;
        mpv_set_property(mpv_.get(), "time-pos", MPV_FORMAT_DOUBLE, &value);
    }
    return getDouble("time-pos").value_or(0);
}

std::string MediaPlayerControl::getItemInfo(std::string_view attribute) {
    // "Author" in any case is mapped to mpv's artist tag; every other name is passed unchanged.
    std::string key = text::lowerAscii(attribute) == "author" ? "artist" : std::string(attribute);
    return text::utf8ToGbk(getText(("metadata/by-key/" + key).c_str()));
}

std::string MediaPlayerControl::durationString() {
    auto length = getDouble("duration");
    return length ? playTimeText(*length) : std::string();
}

int MediaPlayerControl::duration() {
    return static_cast<int>(getDouble("duration").value_or(0));
}

std::string MediaPlayerControl::name() {
    return text::utf8ToGbk(getText("media-title"));
}

std::string MediaPlayerControl::sourceURL() {
    return text::utf8ToGbk(getText("path"));
}

int MediaPlayerControl::volume(std::optional<int> value) {
    if (mpv_ && value) {
        // Example: 150 is clamped to 100 and -5 to 0 before being written as a double.
        double v = std::clamp(*value, 0, 100);
        mpv_set_property(mpv_.get(), "volume", MPV_FORMAT_DOUBLE, &v);
    }
    return static_cast<int>(getDouble("volume").value_or(0));
}

bool MediaPlayerControl::mute(std::optional<bool> value) {
    if (mpv_ && value) {
        int flag = *value ? 1 : 0;
        mpv_set_property(mpv_.get(), "mute", MPV_FORMAT_FLAG, &flag);
    }
    return getFlag("mute");
}

int MediaPlayerControl::bufferingProgress() {
    return static_cast<int>(getDouble("cache-buffering-state").value_or(0));
}

int MediaPlayerControl::bitRate() {
    return static_cast<int>(getDouble("audio-bitrate").value_or(0));
}

bool MediaPlayerControl::getFlag(const char* property) {
    int flag = 0;
    // A missing handle or a property that mpv cannot give reads as false.
    return mpv_ && mpv_get_property(mpv_.get(), property, MPV_FORMAT_FLAG, &flag) >= 0 && flag;
}

std::optional<double> MediaPlayerControl::getDouble(const char* property) {
    double value = 0;
    if (!mpv_ || mpv_get_property(mpv_.get(), property, MPV_FORMAT_DOUBLE, &value) < 0) {
        return std::nullopt;
    }
    return value;
}

std::string MediaPlayerControl::getText(const char* property) {
    if (!mpv_) return {};
    // The string is mpv's allocation: it is copied, then released with mpv_free.
    char* value = mpv_get_property_string(mpv_.get(), property);
    if (!value) return {};
    std::string text(value);
    mpv_free(value);
    return text;
}

}  // namespace vellora::server
