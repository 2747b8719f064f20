// PlayerStrip: the player's visible part, a strip on the tab control below
// its pages: play/pause, stop, a seek bar, the position "00:00", volume and
// mute. It is on no page, so it shows whichever page is open.
//
// Main thread.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace vellora::server {

class PlayerStrip : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerStrip(QWidget* parent);

    QPushButton* playPause() const { return playPause_; }
    QPushButton* stopButton() const { return stop_; }
    QSlider* seekBar() const { return seek_; }
    QLabel* position() const { return position_; }
    QSlider* volume() const { return volume_; }
    QPushButton* mute() const { return mute_; }

  private:
    QPushButton* playPause_;
    QPushButton* stop_;
    QSlider* seek_;
    QLabel* position_;
    QSlider* volume_;
    QPushButton* mute_;
};

}  // namespace vellora::server
