#include "server/app/join_panel.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "server/join_code.h"

namespace vellora::server {
namespace {

constexpr int kCodeSide = 132;  // pixels of the drawn code, margin included
constexpr int kQuietModules = 2;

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
    code_->setMinimumHeight(kCodeSide);
    pages_ = new QLabel(this);
    pages_->setObjectName(QStringLiteral("网页地址"));
    operator_ = new QLabel(this);
    operator_->setObjectName(QStringLiteral("管理地址"));
    for (QLabel* text : {pages_, operator_}) {
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setTextFormat(Qt::PlainText);
    }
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
    std::optional<QrCode> code = pages.empty() ? std::nullopt : encodeQrCode(pages.front());
    code_->setPixmap(code ? drawCode(*code) : QPixmap());
    operator_->setText(operatorPage.empty() ? QString()
                                            : QStringLiteral("管理（切歌、删除）：\n") +
                                                  QString::fromStdString(operatorPage));
}

}  // namespace vellora::server
