/*
 * Turns a urlencoded search body into a SearchForm. Each field between '&' is split at its first
 * '=', and both halves are percent-decoded by percentDecode. Only the four known names are kept,
 * and page is read as an int.
 */
#include "library/search_form.h"

#include <charconv>
#include <optional>

#include "common/text/hex_digit.h"
#include "common/text/utf8.h"

namespace vellora::library {
namespace {

// Decodes '+' to a space and each '%XX' to one byte. A '%' with fewer than two characters after it
// (as in "ab%4") or with a non-hex digit fails the whole text. An escaped "%2B" still yields a
// literal '+'.
std::optional<std::string> percentDecode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            if (i + 2 >= encoded.size()) return std::nullopt;
            int high = text::hexDigitValue(encoded[i + 1]);
            int low = text::hexDigitValue(encoded[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high << 4 | low);
            i += 2;
        }
    }
    return out;
}

}  // namespace

Result<SearchForm> parseSearchForm(std::string_view body) {
    SearchForm form;
    bool seenInput = false, seenFilter = false, seenType = false, seenPage = false;
    while (!body.empty()) {
        size_t end = body.find('&');
        std::string_view field = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        // Empty fields, as in "a=1&&b=2" or after a trailing '&', are skipped.
        if (field.empty()) continue;

        size_t equals = field.find('=');
        std::string_view encodedValue =
            equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        auto name = percentDecode(field.substr(0, equals));
        auto value = percentDecode(encodedValue);
        if (!name || !value) return Error{"a field has a broken %-escape"};

        std::string* target = nullptr;
        bool* seen = nullptr;
        if (*name == "input") {
            target = &form.input, seen = &seenInput;
        } else if (*name == "filter") {
            target = &form.filter, seen = &seenFilter;
        } else if (*name == "type") {
            target = &form.type, seen = &seenType;
        } else if (*name == "page") {
            seen = &seenPage;
        } else {
            // Unknown names are dropped here, before the UTF-8 and repeat checks, so their values
            // are never checked.
            continue;
        }
        if (!text::isValidUtf8(*value)) return Error{"field '" + *name + "' is not UTF-8"};
        if (*seen) return Error{"field '" + *name + "' comes twice"};
        *seen = true;
        // Only page has no string target, so it falls through to be parsed as a number.
        if (target) {
            *target = std::move(*value);
            continue;
        }
        const char* first = value->data();
        const char* last = first + value->size();
        auto [stop, problem] = std::from_chars(first, last, form.page);
        // from_chars rejects a leading '+' or space and reports out-of-range past the int limit,
        // while "-3" parses but fails the lower bound; so "0", "-3", "2147483648" and "3x" all end
        // here.
        if (problem != std::errc() || stop != last || form.page < 1) {
            return Error{"page must be a whole number from 1 to 2147483647"};
        }
    }
    // A form without a page field keeps SearchForm's default of 1.
    if (!seenInput) return Error{"the form has no input field"};
    return form;
}

}  // namespace vellora::library
