#include "server/app/player_strip.h"

#include <QHBoxLayout>
#include <QStyle>

namespace vellora::server {

namespace {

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

}  // namespace vellora::server
