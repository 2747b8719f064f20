// A window's one crossing between the core's GBK texts and Qt's QString.
//
// Pure functions; thread-safe.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "common/text/gbk_utf16.h"

namespace vellora::widgets {

inline QString fromGbk(std::string_view gbk) {
    std::u16string utf16 = text::toUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

inline std::string toGbk(const QString& text) {
    return text::toGbk(
        {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())});
}

}  // namespace vellora::widgets
