/*
 * Finds or rewrites one key of an INI text by byte offsets rather than a parsed model. locate
 * splits the bytes into Line ranges, detects the file's encoding and line ending, and records
 * where the wanted section and key sit as indexes and offsets into the original bytes.
 * findIniValue slices the value out at those offsets, and setIniValue splices new bytes around
 * them, so every byte it does not touch is copied verbatim. writeIniValue reads the file, runs
 * setIniValue and replaces the file whole.
 */
#include "common/text/ini_file.h"

#include <algorithm>
#include <vector>

#include "common/base/file_replace.h"
#include "common/text/gbk_codec.h"
#include "common/text/utf8.h"

namespace vellora::text {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end)
// its line ending ("\n", "\r\n" or nothing on a last line).
struct Line {
    size_t begin = 0;
    size_t contentEnd = 0;
    size_t end = 0;
};

// Splits at each '\n', and a CR just before it, or a CR at the very end, counts as line ending,
// not content. An empty text gives no lines, and a trailing newline adds no empty last line.
// Example: "a\r\nb" gives {0,1,3} and {3,4,4}.
std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t newline = bytes.find('\n', begin);
        Line line;
        line.begin = begin;
        line.end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        line.contentEnd = newline == std::string_view::npos ? bytes.size() : newline;
        if (line.contentEnd > begin && bytes[line.contentEnd - 1] == '\r') --line.contentEnd;
        lines.push_back(line);
        begin = line.end;
    }
    return lines;
}

// Only space and tab count as blanks. An all-blank text gives an empty view.
std::string_view trimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A byte-order mark alone decides. Without one, a pure-ASCII text returns false and is handled as
// GBK, which reads it the same way.
bool isUtf8File(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return true;
    bool high = std::any_of(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return high && isValidUtf8(bytes);
}

// A name as the file may spell it: GBK, and UTF-8 when that differs.
struct Spellings {
    std::string gbk;
    std::string utf8;
    bool matches(std::string_view name) const { return name == gbk || name == utf8; }
};

// For an ASCII name both spellings are the same bytes, since code page 936 maps ASCII onto itself.
Spellings spellings(std::string_view gbkName) {
    return {std::string(gbkName), gbkToUtf8(gbkName)};
}

// The parsed file: where the wanted section and key are.
struct Found {
    bool utf8 = false;
    // Kept when the text has no '\n' at all, as for an empty or single-line file.
    std::string_view eol = "\r\n";
    std::vector<Line> lines;
    std::optional<size_t> sectionLine;  // index of "[section]"
    // Starts at the header line itself, so a key added to a section that has no lines goes right
    // after the header.
    size_t lastSectionContent = 0;      // last non-blank line of the section
    std::optional<size_t> keyLine;
    size_t valueBegin = 0;  // byte where the value starts, blanks after '=' kept before it
};

std::string_view lineText(std::string_view bytes, const Line& line, size_t index) {
    std::string_view text = bytes.substr(line.begin, line.contentEnd - line.begin);
    if (index == 0 && text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    return text;
}

// A line is a header only if, after trimming, it starts with '['. Text after the last ']' is
// ignored, and "[]" gives an empty name rather than nothing.
std::optional<std::string_view> sectionName(std::string_view text) {
    std::string_view trimmed = trimBlanks(text);
    if (!trimmed.starts_with('[')) return std::nullopt;
    // The last ']' ends the name: in GBK a ']' byte may be the second byte
    // of a character inside it.
    size_t close = trimmed.rfind(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    return trimBlanks(trimmed.substr(1, close - 1));
}

// Makes one pass. The first header after the matching one ends the scan, so a later section of the
// same name is never looked at. After the key is found, the scan goes on only to move
// lastSectionContent to the section's last non-blank line, comment lines included.
Found locate(std::string_view bytes, std::string_view section, std::string_view key) {
    Found found;
    found.utf8 = isUtf8File(bytes);
    size_t newline = bytes.find('\n');
    if (newline != std::string_view::npos) {
        // The line ending is taken from the first line only.
        found.eol = newline > 0 && bytes[newline - 1] == '\r' ? "\r\n" : "\n";
    }
    found.lines = splitLines(bytes);
    Spellings sectionSpellings = spellings(section);
    Spellings keySpellings = spellings(key);
    for (size_t i = 0; i < found.lines.size(); ++i) {
        std::string_view text = lineText(bytes, found.lines[i], i);
        if (auto name = sectionName(text)) {
            if (found.sectionLine) break;  // the wanted section ended
            if (sectionSpellings.matches(*name)) {
                found.sectionLine = i;
                found.lastSectionContent = i;
            }
            continue;
        }
        if (!found.sectionLine) continue;
        std::string_view trimmed = trimBlanks(text);
        if (trimmed.empty()) continue;
        found.lastSectionContent = i;
        // The first matching key wins. Comment lines still count as section content.
        if (found.keyLine || trimmed.starts_with(';') || trimmed.starts_with('#')) continue;
        // Splits at the first '=', which is why setIniValue refuses a key holding '='.
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (!keySpellings.matches(trimBlanks(text.substr(0, equals)))) continue;
        found.keyLine = i;
        // text views into bytes, so the pointer difference is the line's byte offset. Example: "
        // k = v" starting at byte 10 gives equals 4, afterEquals 15, one blank, so valueBegin is
        // 16, the 'v'.
        size_t afterEquals = static_cast<size_t>(text.data() - bytes.data()) + equals + 1;
        size_t blanks = text.substr(equals + 1).find_first_not_of(" \t");
        // When only blanks follow '=', valueBegin lands on the line's content end and the value is
        // empty.
        found.valueBegin =
            afterEquals + (blanks == std::string_view::npos ? text.size() - equals - 1 : blanks);
    }
    return found;
}

// Strips one matching pair of single or double quotes. A lone quote character is kept, as the size
// must be at least 2.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string findIniValue(std::string_view fileBytes, std::string_view section,
                         std::string_view key) {
    Found found = locate(fileBytes, section, key);
    if (!found.keyLine) return {};
    const Line& line = found.lines[*found.keyLine];
    std::string_view value =
        unquote(trimBlanks(fileBytes.substr(found.valueBegin, line.contentEnd - found.valueBegin)));
    // The value is trimmed before unquoting, so blanks inside the quotes survive.
    return found.utf8 ? utf8ToGbk(value) : std::string(value);
}

Result<std::string> setIniValue(std::string_view fileBytes, std::string_view section,
                                std::string_view key, std::string_view value) {
    if (hasLineBreak(value)) return Error{"a value cannot hold a line break"};
    // Blanks at either end would be trimmed away on reading, so such a name could never match
    // again.
    if (section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos ||
        trimBlanks(section) != section) {
        return Error{"not a usable section name"};
    }
    // A key starting with '[' would read as a header, and one starting with ';' or '#' as a
    // comment.
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        trimBlanks(key) != key || key.starts_with('[') || key.starts_with(';') ||
        key.starts_with('#')) {
        return Error{"not a usable key name"};
    }
    Found found = locate(fileBytes, section, key);
    auto inFileEncoding = [&](std::string_view gbk) {
        return found.utf8 ? gbkToUtf8(gbk) : std::string(gbk);
    };
    // Built in the file's own encoding, so a UTF-8 file stays UTF-8.
    std::string keyLine = inFileEncoding(key) + "=" + inFileEncoding(value);
    std::string out;
    out.reserve(fileBytes.size() + keyLine.size() + section.size() + 8);

    // Only the bytes from valueBegin to the content end are replaced. The key, the blanks after
    // '=' and the line ending stay as they were.
    if (found.keyLine) {
        const Line& line = found.lines[*found.keyLine];
        out.append(fileBytes.substr(0, found.valueBegin));
        out.append(inFileEncoding(value));
        out.append(fileBytes.substr(line.contentEnd));
    } else if (found.sectionLine) {
        const Line& last = found.lines[found.lastSectionContent];
        out.append(fileBytes.substr(0, last.end));
        // The file's last line may have no line ending, or only a stray
        // CR: the key needs a line of its own.
        if (fileBytes[last.end - 1] != '\n') {
            out.append(found.eol);
            out.append(keyLine);
        } else {
            out.append(keyLine);
            out.append(found.eol);
        }
        out.append(fileBytes.substr(last.end));
    } else {
        out.append(fileBytes);
        if (!fileBytes.empty() && !fileBytes.ends_with('\n')) out.append(found.eol);
        out.append("[" + inFileEncoding(section) + "]");
        out.append(found.eol);
        out.append(keyLine);
        out.append(found.eol);
    }
    return out;
}

// Errors from reading or from setIniValue are returned with their message; the file is replaced
// only when both succeed.
Status writeIniValue(const std::filesystem::path& file, std::string_view section,
                     std::string_view key, std::string_view value) {
    Result<std::string> bytes = readWholeFile(file);
    if (!bytes) return Error{bytes.error()};
    Result<std::string> changed = setIniValue(*bytes, section, key, value);
    if (!changed) return Error{changed.error()};
    return replaceFileContents(file, *changed);
}

}  // namespace vellora::text
