/*
 * Builds labels and buttons on a parent at a fixed geometry, each carrying an object name. Names
 * and texts are read as UTF-8, and the parent owns the widget returned.
 */
#include "common/widgets/named_controls.h"

namespace vellora::widgets {

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, QRect place) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, QRect place) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    return button;
}

}  // namespace vellora::widgets
