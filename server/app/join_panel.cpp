/*
 * Lays out, top to bottom, the QR-code label, the address text and a copy button that starts
 * hidden. showAddresses refills all three together: it draws the first address as a QR image and
 * stores the operator address in operatorPage_. The button's lambda reads operatorPage_ at click
 * time, so it always copies the latest address.
 */
#include "server/app/join_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/join_code.h"

namespace vellora::server {
namespace {

constexpr int kCodeSide = 132;  // pixels of the drawn code, margin included
constexpr int kQuietModules = 2;

// Each module is set as one pixel of a two-colour image, with kQuietModules of white on every
// side. The image is then enlarged by a whole factor. Example: a 25-module code gives 29 modules
// and scale 132/29 = 4, so 116 pixels square. Codes wider than 132 modules keep scale 1.
QPixmap drawCode(const QrCode& code) {
    int modules = code.size + 2 * kQuietModules;
    QImage image(modules, modules, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            image.setPixel(x, y, code.isDark(x - kQuietModules, y - kQuietModules) ? 1 : 0);
        }
    }
    // Whole pixels per module keep the code sharp for a camera.
    int scale = std::max(1, kCodeSide / modules);
    // scaled() with its default fast transform copies pixels without blending, so module edges
    // stay hard.
    return QPixmap::fromImage(image.scaled(modules * scale, modules * scale));
}

}  // namespace

JoinPanel::JoinPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("加入"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(2);
    code_ = new QLabel(this);
    code_->setObjectName(QStringLiteral("二维码"));
    code_->setAlignment(Qt::AlignCenter);
    // Reserves the code's height even while no pixmap is set.
    code_->setMinimumHeight(kCodeSide);
    pages_ = new QLabel(this);
    pages_->setObjectName(QStringLiteral("网页地址"));
    pages_->setWordWrap(true);
    pages_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps an address from ever being read as rich text.
    pages_->setTextFormat(Qt::PlainText);
    // The key is too long to show: the button copies the whole address.
    operator_ = new QPushButton(QStringLiteral("复制管理页地址"), this);
    operator_->setObjectName(QStringLiteral("管理地址"));
    operator_->setToolTip(QStringLiteral("用这个地址打开的网页可以切歌、删除歌曲"));
    operator_->hide();
    connect(operator_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(operatorPage_); });
    layout->addWidget(code_);
    layout->addWidget(pages_);
    layout->addWidget(operator_);
    layout->addStretch();
}

void JoinPanel::showAddresses(const std::vector<std::string>& pages,
                              const std::string& operatorPage) {
    QStringList lines{QStringLiteral("手机扫码点歌：")};
    for (const std::string& page : pages) lines << QString::fromStdString(page);
    pages_->setText(lines.join('\n'));
    // With no addresses, or when encodeQrCode yields none, an empty pixmap clears any earlier
    // code.
    std::optional<QrCode> code = pages.empty() ? std::nullopt : encodeQrCode(pages.front());
    code_->setPixmap(code ? drawCode(*code) : QPixmap());
    operatorPage_ = QString::fromStdString(operatorPage);
    // operatorPage_ is overwritten even when empty, and the button hides, so no earlier address
    // stays reachable.
    operator_->setVisible(!operatorPage.empty());
}

}  // namespace vellora::server
