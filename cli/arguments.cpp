/*
 * Parses a command's arguments in one left-to-right pass into value options, flags and positional
 * words, and stops at the first bad argument with its error text. The other functions turn text
 * into a number from 1 up, and print the two kinds of error message, each returning the exit
 * status for its kind.
 */
#include "cli/arguments.h"

#include <cstdio>
#include <limits>

#include "common/base/whole_number.h"

namespace vellora::cli {

std::optional<std::string> Arguments::value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

Arguments parseArguments(const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--help" counts as a flag for every command, even one that declared no flags, so a
        // command can look for it before it looks at the error.
        if (arg == "--help" || flagOptions.count(arg)) {
            parsed.flags.insert(arg);
        } else if (valueOptions.count(arg)) {
            if (i + 1 >= args.size()) {
                parsed.error = arg + " needs a value";
                return parsed;
            }
            // The next word is taken as the value even when it starts with '-'. If an option is
            // given twice, the last value wins.
            parsed.values[arg] = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            parsed.error = "unknown option '" + arg + "'";
            return parsed;
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

std::optional<long> positiveNumber(std::string_view text) {
    // The lower bound of 1 is what rejects zero and negative numbers.
    auto value = parseWholeNumber(text, 1, std::numeric_limits<long>::max());
    if (!value) return std::nullopt;
    return static_cast<long>(*value);
}

int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "vellora-cli %s: %s\nTry 'vellora-cli %s --help'.\n", command,
                 message.c_str(), command);
    return 2;
}

int failure(const char* command, const std::string& message) {
    std::fprintf(stderr, "vellora-cli %s: %s\n", command, message.c_str());
    return 1;
}

}  // namespace vellora::cli
