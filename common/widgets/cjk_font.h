// Picks the window's font: "微软雅黑" where installed, else an installed font
// that holds Chinese characters, so that no text shows as boxes.
//
// Main thread (reads the font database of the running QGuiApplication).
#pragma once

#include <QFont>

namespace vellora::widgets {

// The family chosen; empty when no installed font covers Chinese.
QString cjkFontFamily();

// Makes cjkFontFamily() the application's font at `pointSize`.
void useCjkFont(int pointSize = 9);

}  // namespace vellora::widgets
