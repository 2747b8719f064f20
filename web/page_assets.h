// The guests' web page: the files under web/ (index.html, its script, style
// and icon), built into the program so that one binary serves the page
// without anything from outside.
//
// Immutable data; thread-safe.
#pragma once

#include <string_view>

namespace vellora::web {

struct PageAsset {
    std::string_view path;  // as requested: "/", "/app.js", ...
    std::string_view contentType;
    std::string_view bytes;
};

// The file served at `path`, or null.
const PageAsset* findPageAsset(std::string_view path);

}  // namespace vellora::web
