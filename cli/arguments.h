// Command-line arguments of a vellora-cli command: options with a value,
// flags, and positional arguments, checked against what the command knows.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::cli {

struct Arguments {
    std::map<std::string, std::string> values;  // "--page" -> "2"
    std::set<std::string> flags;                // "--history"
    std::vector<std::string> positional;
    std::string error;  // empty when the arguments are well-formed

    std::optional<std::string> value(const std::string& option) const;
    bool flag(const std::string& option) const { return flags.count(option) != 0; }
};

// Options not named in `valueOptions` or `flagOptions` are errors; "--help"
// is always a flag.
[[nodiscard]] Arguments parseArguments(const std::vector<std::string>& args,
                                       const std::set<std::string>& valueOptions,
                                       const std::set<std::string>& flagOptions = {});

// The number written in `text` when it is a whole number from 1 up, else nothing.
[[nodiscard]] std::optional<long> positiveNumber(std::string_view text);

// Prints "vellora-cli COMMAND: MESSAGE" to stderr and returns 2 (bad
// arguments) or 1 (failure).
int usageError(const char* command, const std::string& message);
int failure(const char* command, const std::string& message);

}  // namespace vellora::cli
