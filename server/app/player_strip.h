// PlayerStrip: the player's visible part, a strip on the tab control below
// its pages: play/pause, stop, a seek bar, the position "00:00", volume and
// mute. It is on no page, so it shows whichever page is open.
//
// Bound to the MediaPlayerControl: the controls call the player, and the
// player's observed properties (position, duration, pause, volume, mute)
// set the controls as mpv reports them, with no polling. The strip is also
// the player's PlayerWindow: the player's window operations (left, top,
// width, height, move, visible, enabled, close) move, show, enable and close
// this widget, in its parent's (the tab control's) coordinates.
//
// Main thread, as the player.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <memory>

#include "server/player/media_player_control.h"

namespace vellora::server {

class PlayerStrip : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerStrip(QWidget* parent);
    ~PlayerStrip() override;

    // Binds the controls to `player`, and the player's window operations to
    // the strip, until the strip goes. `player` must outlive the strip's use.
    void bind(MediaPlayerControl& player);
    // Shows what the player reports.
    void showObserved(const MediaPlayerControl::Observed& observed);

    QPushButton* playPause() const { return playPause_; }
    QPushButton* stopButton() const { return stop_; }
    QSlider* seekBar() const { return seek_; }
    QLabel* position() const { return position_; }
    QSlider* volume() const { return volume_; }
    QPushButton* mute() const { return mute_; }

  private:
    class Window;

    MediaPlayerControl* player_ = nullptr;
    std::unique_ptr<Window> window_;
    QPushButton* playPause_;
    QPushButton* stop_;
    QSlider* seek_;
    QLabel* position_;
    QSlider* volume_;
    QPushButton* mute_;
};

}  // namespace vellora::server
