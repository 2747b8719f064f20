// NowPlayingDisplay: where the server shows the name of the song that has
// just started (the window's status bar, or the headless server's log).
// Called on the main thread.
#pragma once

#include <string_view>

namespace vellora::server {

class NowPlayingDisplay {
  public:
    virtual ~NowPlayingDisplay() = default;
    // `name` is GBK text.
    virtual void showNowPlaying(std::string_view name) = 0;
};

}  // namespace vellora::server
