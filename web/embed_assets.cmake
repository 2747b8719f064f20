# Writes OUTPUT, a C++ source holding the page's files as byte arrays and the
# table that findPageAsset() searches. Run at build time (cmake -P) whenever
# one of the files changes.
#   -DOUTPUT=file.cpp -DSOURCE_DIR=web/ -DFILES=index.html,app.js,...
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_svg "image/svg+xml")

string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX MATCH "[^.]+$" extension "${name}")
  if(NOT DEFINED types_${extension})
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  if(name STREQUAL "index.html")
    set(path "/")
  else()
    set(path "/${name}")
  endif()
  string(APPEND arrays "const char asset${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${path}\", \"${types_${extension}}\", {asset${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated from web/ by embed_assets.cmake; do not edit.
#include \"web/page_assets.h\"

namespace vellora::web {
namespace {

${arrays}
const PageAsset kAssets[] = {
${table}};

}  // namespace

const PageAsset* findPageAsset(std::string_view path) {
    for (const PageAsset& asset : kAssets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

}  // namespace vellora::web
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
