// Turning bytes from outside (file names, lyrics files) into the UTF-8 that
// the library works in: the library's choice of encoding, on the text layer
// (common/text) for the conversions.
//
// Music folders copied from Windows machines often carry GBK file names and
// GBK lyrics, so a text that is not valid UTF-8 is read as GBK when it is
// valid GBK; anything else keeps its valid parts and shows U+FFFD for the
// rest. The results are always valid UTF-8.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vellora::library {

// A file or folder name: UTF-8 as it is, else GBK, else UTF-8 with U+FFFD.
std::string decodeName(std::string_view bytes);

// The text of a lyrics file: a UTF-8 or UTF-16 byte-order mark decides;
// without one, UTF-8 when valid, else GBK, else UTF-8 with U+FFFD.
std::string decodeTextFile(std::string_view bytes);

// A tag text that its format stores as single bytes said to be ISO-8859-1
// (ID3v1, ID3v2 frames that declare Latin-1). Chinese rippers wrote GBK
// there, so the bytes are GBK when they are not plain ASCII and every byte
// from 0x80 up pairs with the next into a GB2312-range character (both
// bytes 0xA1-0xFE); otherwise they are Latin-1. Plain GBK would be the wrong
// test: "Bj\xF6rk" holds F6 72, a valid GBK pair, while real Latin-1 words
// rarely hold two accented letters side by side.
std::string decodeLatin1TagText(std::string_view bytes);

// A RIFF INFO text, which carries no encoding: UTF-8 when valid (what
// current taggers write), else as decodeLatin1TagText (what Windows wrote in
// its ANSI code page).
std::string decodeInfoTagText(std::string_view bytes);

}  // namespace vellora::library
