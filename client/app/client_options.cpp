/*
 * Walks the arguments left to right, filling ClientOptions. --help or --version returns at once,
 * with its text and exit code 0. The first bad argument returns an error text with exit code 2. A
 * repeated option keeps its last value.
 */
#include "client/app/client_options.h"

#include "common/base/whole_number.h"

namespace vellora::client {
namespace {

constexpr const char* kUsage =
    "usage: vellora-client [--data-dir DIR] [--screenshot FILE [--page N]]\n"
    "\n"
    "The listener's window of the song-request jukebox: search songs, request\n"
    "them, keep a history and favourites.\n"
    "\n"
    "  --data-dir DIR        keep config.ini and the song lists in DIR\n"
    "  --screenshot FILE     draw the window into the PNG FILE and exit, once the\n"
    "                        first connection attempt has ended (and, on page 0\n"
    "                        and connected, the search of the song box has)\n"
    "  --page N              the page shown in the screenshot: 0 the search,\n"
    "                        1 the history, 2 the favourites (default 0)\n"
    "  --help, --version\n";

// The error text names the program, gives the reason and points to --help.
ParsedClientOptions fail(const std::string& why) {
    return {{}, "vellora-client: " + why + "\nTry 'vellora-client --help'.\n", 2};
}

}  // namespace

ParsedClientOptions parseClientOptions(const std::vector<std::string>& args) {
    ParsedClientOptions parsed;
    ClientOptions& o = parsed.options;
    bool pageGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // value() consumes the next argument by advancing i, so "--data-dir --page" takes "--page"
        // as the folder. A missing value gives nullopt.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--help") {
            // Help returns before later arguments are read: "--help --bogus" prints help, while
            // "--bogus --help" fails.
            return {{}, kUsage, 0};
        } else if (arg == "--version") {
            return {{}, std::string("vellora-client ") + VELLORA_VERSION + "\n", 0};
        } else if (arg == "--data-dir") {
            auto text = value();
            if (!text || text->empty()) return fail("--data-dir needs a folder");
            o.dataDir = *text;
        } else if (arg == "--screenshot") {
            auto text = value();
            if (!text || text->empty()) return fail("--screenshot needs a file name");
            o.screenshotFile = *text;
        } else if (arg == "--page") {
            auto text = value();
            // A missing value or one outside 0 to 2 both fail here.
            auto n = text ? parseWholeNumber(*text, 0, 2) : std::nullopt;
            if (!n) return fail("--page needs a page number from 0 to 2");
            o.screenshotPage = static_cast<int>(*n);
            pageGiven = true;
        } else {
            return fail("unknown argument '" + arg + "'");
        }
    }
    // Checked after the loop, so --page may come before or after --screenshot.
    if (pageGiven && o.screenshotFile.empty()) return fail("--page goes with --screenshot");
    return parsed;
}

}  // namespace vellora::client
