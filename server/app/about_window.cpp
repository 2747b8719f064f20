/*
 * Builds the fixed-size, application-modal about dialog from children placed at absolute
 * positions: an icon, two text lines, a rule, a motto and three buttons. Each child gets a Chinese
 * object name through the two helpers. "帮助" opens an information box without blocking the dialog.
 */
#include "server/app/about_window.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "common/widgets/program_icon.h"
#include "server/app/server_icon.h"

namespace vellora::server {

namespace {

// The label is parented to the dialog, so Qt deletes it with the dialog; callers may drop the
// returned pointer.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(QString::fromUtf8(name));
    shown->setGeometry(place);
    shown->setAttribute(Qt::WA_TranslucentBackground);
    return shown;
}

// Without setAutoDefault(false), a focused button in a QDialog becomes the default and Enter would
// press it.
QPushButton* button(QWidget* parent, const char* name, const char* text, QRect place) {
    auto* pushed = new QPushButton(QString::fromUtf8(text), parent);
    pushed->setObjectName(QString::fromUtf8(name));
    pushed->setGeometry(place);
    pushed->setAutoDefault(false);
    return pushed;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("关于服务器"));
    setWindowModality(Qt::ApplicationModal);
    // No layout manages the children: their geometry is fixed pixels, so a resizable dialog would
    // leave them in place.
    setFixedSize(361, 176);

    auto* picture = label(this, "图片框1", {}, {8, 8, 36, 36});
    picture->setPixmap(widgets::programPixmap(drawServerIcon, 36));
    // The texts are 11 pixels high in the classic layout, too low for a Chinese
    // font here: 18 high, each still clear of the next.
    label(this, "标签3", QStringLiteral("服务器版本：1.0"), {78, 13, 122, 18});
    // The support group's contact: this project has none but its README.
    label(this, "透明标签1", QStringLiteral("说明见 README.md"), {78, 38, 122, 18});
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("标签1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    // One pixel high, the plain horizontal frame draws as a thin line between the version block
    // and the motto.
    rule->setGeometry(7, 96, 340, 1);
    label(this, "透明标签2", QStringLiteral("你的满意思就是我最大的信心!"), {8, 104, 208, 32});

    connect(button(this, "按钮1", "帮助", {280, 16, 64, 24}), &QPushButton::clicked, this,
            &AboutWindow::showHelp);
    connect(button(this, "按钮2", "关闭", {280, 49, 64, 24}), &QPushButton::clicked, this,
            &QDialog::close);
    button(this, "按钮3", "捐赠", {280, 112, 64, 24});  // does nothing
}

QString AboutWindow::helpText() {
    return QStringLiteral("vellora-server: 使用说明见源代码中的 README.md");
}

// open() shows the box modal to the dialog without a nested event loop. WA_DeleteOnClose frees it
// once Ok closes it, so each click's box is reclaimed.
void AboutWindow::showHelp() {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), helpText(),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("提示"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace vellora::server
