// Reading and writing one value of an INI file ("config.ini"), keeping the
// file's bytes as they are.
//
// Format: "[section]" lines open sections; "key=value" lines inside them
// hold values; lines starting with ';' or '#' and every other line are left
// alone. Section and key names compare byte for byte without surrounding
// blanks (spaces, tabs); a value loses surrounding blanks and one pair of
// surrounding quotes. The first matching section and key win.
//
// Encoding: the system writes its files in GBK, but a file written by hand
// on Linux is UTF-8. A file that is well-formed UTF-8 with a byte above
// 0x7F (or a UTF-8 byte-order mark) counts as UTF-8, any other as GBK (a
// plain ASCII file reads the same both ways). Names are looked for in both
// encodings; values are given and taken as GBK and stored in the file's own
// encoding. A new file is GBK.
//
// Writing changes only the one line it sets, or adds the lines it needs
// (the key at the end of its section, or the section at the end of the
// file), in the file's own line ending ("\r\n" for a new file). Every other
// line and byte stays as it was. The file is replaced whole
// (file_replace.h), so a failed write leaves the old file.
//
// Stateless; thread-safe. Two writers of one file race: the last rename
// wins, which suits a setting edited by hand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/base/result.h"

namespace vellora::text {

// Sets `key` in `section` to `value` (all GBK), creating the file, section
// and key as needed. Refuses a value holding CR or LF (it would split the
// line) and names that could not be read back.
[[nodiscard]] Status writeIniValue(const std::filesystem::path& file, std::string_view section,
                                   std::string_view key, std::string_view value);

// The bytes of an INI text with the value set: the pure part of
// writeIniValue, for tests and callers holding the bytes.
[[nodiscard]] Result<std::string> setIniValue(std::string_view fileBytes, std::string_view section,
                                              std::string_view key, std::string_view value);
// The value, as GBK, of `key` in `section` (both GBK) in an INI text; empty
// when the section or the key is missing. Reading the file is the caller's,
// who tells a missing file from one that cannot be read.
std::string findIniValue(std::string_view fileBytes, std::string_view section,
                         std::string_view key);

}  // namespace vellora::text
