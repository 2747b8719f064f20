/*
 * Builds the player's control strip and binds it to a MediaPlayerControl. Button clicks and slider
 * moves call the player directly. The player's reports come back through showObserved(), which
 * sets the controls with their signals blocked, so a report is never echoed back as a command. A
 * nested Window adapter lets the player move, show and close the strip. The destructor unhooks
 * both links.
 */
#include "server/app/player_strip.h"

#include <QHBoxLayout>
#include <QStyle>
#include <cmath>

#include "server/player/play_time_text.h"

namespace vellora::server {

namespace {

// Each button is a child of parent, so Qt deletes it with the strip. The fixed 30x26 size keeps
// all icon buttons alike.
QPushButton* iconButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                        const char* tip) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromUtf8(tip));
    button->setFixedSize(30, 26);
    return button;
}

}  // namespace

// The strip as the player's window.
class PlayerStrip::Window : public PlayerWindow {
  public:
    explicit Window(QWidget& strip) : strip_(strip) {}
    // The geometry is in the parent's coordinates, so writing back a Place just read leaves the
    // strip where it was.
    Place place() const override {
        QRect at = strip_.geometry();
        return {at.x(), at.y(), at.width(), at.height()};
    }
    void setPlace(const Place& place) override {
        strip_.setGeometry(place.left, place.top, place.width, place.height);
    }
    bool isVisible() const override { return strip_.isVisible(); }
    void setVisible(bool visible) override { strip_.setVisible(visible); }
    bool isEnabled() const override { return strip_.isEnabled(); }
    void setEnabled(bool enabled) override { strip_.setEnabled(enabled); }
    void close() override { strip_.close(); }

  private:
    QWidget& strip_;
};

PlayerStrip::PlayerStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("播放器"));
    setAutoFillBackground(true);
    playPause_ = iconButton(this, "播放暂停", QStyle::SP_MediaPlay, "播放/暂停");
    stop_ = iconButton(this, "停止", QStyle::SP_MediaStop, "停止");
    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("进度"));
    position_ = new QLabel(QStringLiteral("00:00"), this);
    position_->setObjectName(QStringLiteral("位置"));
    mute_ = iconButton(this, "静音", QStyle::SP_MediaVolume, "静音");
    mute_->setCheckable(true);
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("音量"));
    volume_->setRange(0, 100);
    volume_->setValue(100);
    volume_->setFixedWidth(80);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(playPause_);
    row->addWidget(stop_);
    row->addWidget(seek_, 1);
    row->addWidget(position_);
    row->addWidget(mute_);
    row->addWidget(volume_);
}

PlayerStrip::~PlayerStrip() {
    // An unbound strip has nothing to undo. A bound one clears the callback and the window, so the
    // player never calls into a destroyed widget.
    if (!player_) return;
    player_->setObservedCallback({});
    player_->setWindow(nullptr);
}

void PlayerStrip::bind(MediaPlayerControl& player) {
    player_ = &player;
    // The strip owns the adapter and hands the player only its address, which the destructor
    // withdraws.
    window_ = std::make_unique<Window>(*this);
    player.setWindow(window_.get());
    MediaPlayerControl* p = &player;
    connect(playPause_, &QPushButton::clicked, this, [p] {
        const MediaPlayerControl::Observed& now = p->observed();
        // An idle or paused player starts playing; any other state pauses.
        if (now.paused || now.idle) {
            p->play();
        } else {
            p->pause();
        }
    });
    connect(stop_, &QPushButton::clicked, this, [p] { p->stop(); });
    // Seeking only on release sends one seek per drag. The value is whole seconds, because the
    // range is 0 to the duration.
    connect(seek_, &QSlider::sliderReleased, this,
            [this, p] { p->currentPosition(static_cast<double>(seek_->value())); });
    connect(volume_, &QSlider::valueChanged, this, [p](int value) { p->volume(value); });
    connect(mute_, &QPushButton::toggled, this, [p](bool on) { p->mute(on); });
    player.setObservedCallback(
        [this](const MediaPlayerControl::Observed& observed) { showObserved(observed); });
    // The controls match the player at once, without waiting for its first report.
    showObserved(player.observed());
}

void PlayerStrip::showObserved(const MediaPlayerControl::Observed& observed) {
    bool playing = !observed.idle && !observed.paused;
    playPause_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // A NaN or infinite duration becomes 0, which disables seeking. For example, 183.7 seconds
    // gives a range of 0 to 183.
    int duration = std::isfinite(observed.duration) ? static_cast<int>(observed.duration) : 0;
    seek_->setEnabled(!observed.idle && duration > 0);
    // The operator's drag wins over the player's reports until released.
    if (!seek_->isSliderDown()) {
        seek_->setRange(0, duration);
        seek_->setValue(static_cast<int>(observed.position));
    }
    // When idle, position 0 is shown, whatever position was last reported.
    position_->setText(QString::fromStdString(playTimeText(observed.idle ? 0 : observed.position)));
    {
        QSignalBlocker quiet(volume_);  // a report is not an order to the player
        volume_->setValue(observed.volume);
    }
    {
        // Blocked like the volume, so setChecked fires no toggled and the report does not reach
        // mute().
        QSignalBlocker quiet(mute_);
        mute_->setChecked(observed.muted);
        mute_->setIcon(style()->standardIcon(observed.muted ? QStyle::SP_MediaVolumeMuted
                                                            : QStyle::SP_MediaVolume));
    }
}

}  // namespace vellora::server
