// One field of a tab-separated UTF-8 output line, made from GBK text.
#pragma once

#include <string>
#include <string_view>

namespace vellora::text {

// The text as UTF-8 with every control character (tab and line breaks
// included) replaced by a space: texts come from the network and files, and
// must not forge a field or a line.
std::string gbkToTsvField(std::string_view gbk);

}  // namespace vellora::text
