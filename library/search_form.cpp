#include "library/search_form.h"

#include <charconv>

#include "library/text_decoding.h"

namespace vellora::library {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
            int high = hexValue(encoded[i + 1]);
            int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high << 4 | low);
            i += 2;
        }
    }
    return out;
}

}  // namespace

std::optional<SearchForm> parseSearchForm(std::string_view body, std::string& error) {
    SearchForm form;
    bool seenInput = false, seenFilter = false, seenType = false, seenPage = false;
    while (!body.empty()) {
        size_t end = body.find('&');
        std::string_view field = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (field.empty()) continue;

        size_t equals = field.find('=');
        std::string_view encodedValue =
            equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        auto name = percentDecode(field.substr(0, equals));
        auto value = percentDecode(encodedValue);
        if (!name || !value) {
            error = "a field has a broken %-escape";
            return std::nullopt;
        }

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
            continue;
        }
        if (!isValidUtf8(*value)) {
            error = "field '" + *name + "' is not UTF-8";
            return std::nullopt;
        }
        if (*seen) {
            error = "field '" + *name + "' comes twice";
            return std::nullopt;
        }
        *seen = true;
        if (target) {
            *target = std::move(*value);
            continue;
        }
        const char* first = value->data();
        const char* last = first + value->size();
        auto [stop, problem] = std::from_chars(first, last, form.page);
        if (problem != std::errc() || stop != last || form.page < 1) {
            error = "page must be a whole number from 1 to 2147483647";
            return std::nullopt;
        }
    }
    if (!seenInput) {
        error = "the form has no input field";
        return std::nullopt;
    }
    return form;
}

}  // namespace vellora::library
