/*
 * Picks a font family from Qt's font database: a fixed preference list first, then the first
 * family Qt lists for simplified Chinese. useCjkFont applies that family application-wide.
 */
#include "common/widgets/cjk_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace vellora::widgets {

QString cjkFontFamily() {
    const QStringList families = QFontDatabase::families();
    // The preferred family first, then the ones the install script brings.
    for (const char* wanted : {"微软雅黑", "Microsoft YaHei", "WenQuanYi Micro Hei",
                               "Noto Sans CJK SC", "Noto Sans SC"}) {
        QString name = QString::fromUtf8(wanted);
        if (families.contains(name)) return name;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QString() : chinese.front();
}

void useCjkFont(int pointSize) {
    QString family = cjkFontFamily();
    // With no such family, the application keeps its current font.
    if (family.isEmpty()) return;
    QFont font(family, pointSize);
    QApplication::setFont(font);
}

}  // namespace vellora::widgets
