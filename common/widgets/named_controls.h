// Labels and buttons made with their form names as objectName (tests and
// accessibility tools find controls by them) at fixed places.
//
// Main thread, as every widget.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>

namespace vellora::widgets {

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, QRect place);
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, QRect place);

}  // namespace vellora::widgets
