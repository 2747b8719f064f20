// NowPlayingRelay: the display that JukeboxServer is built with, before the
// window that shows the song exists. It hands each name to the event log and
// to the window once the window is set.
//
// Main thread (the scheduler calls it from its tick).
#pragma once

#include "server/core/now_playing_display.h"

namespace vellora::server {

class NowPlayingRelay : public NowPlayingDisplay {
  public:
    explicit NowPlayingRelay(NowPlayingDisplay& log) : log_(log) {}
    void setWindow(NowPlayingDisplay* window) { window_ = window; }

    void showNowPlaying(std::string_view name) override {
        log_.showNowPlaying(name);
        if (window_) window_->showNowPlaying(name);
    }

  private:
    NowPlayingDisplay& log_;
    NowPlayingDisplay* window_ = nullptr;
};

}  // namespace vellora::server
