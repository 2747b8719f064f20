/*
 * Turns vellora-server's argument list into ServerOptions, walking the arguments once from left to
 * right. Each recognised option overwrites its field in the defaults, so a repeated option keeps
 * its last value. The first bad or unknown argument stops the walk with an error text and exit
 * code 2. --help and --version stop it with their text and exit code 0. The caller prints message
 * when it is set and exits with exitCode; otherwise it uses options.
 */
#include "server/server_options.h"

#include "common/base/whole_number.h"
#include "common/net/host_port.h"

namespace vellora::server {
namespace {

// The help text that --help returns as its message with exit code 0.
constexpr const char* kUsage =
    "usage: vellora-server [--headless] [--port N] [--max-connections N]\n"
    "                      [--max-connections-per-address N]\n"
    "                      [--max-queue N] [--max-queue-bytes N] [--stall-timeout S]\n"
    "                      [--audio auto|pulse|alsa|pipewire|null]\n"
    "                      [--library DIR] [--library-port N] [--web-max-waiting N]\n"
    "                      [--data-dir DIR]\n"
    "                      [--search-service HOST[:PORT]]\n"
    "                      [--screenshot FILE [--page N] [--screenshot-rows N]]\n"
    "\n"
    "The song-request jukebox server: keeps the queue of requested songs,\n"
    "plays them and tells every connected client what has started.\n"
    "\n"
    "  --headless            run without a window; one line per event on stdout\n"
    "  --port N              TCP port for clients (default 8081; 0 picks a free one)\n"
    "  --max-connections N   most clients connected at once (default 1024)\n"
    "  --max-connections-per-address N\n"
    "                        most connections from one address, to the TCP\n"
    "                        port and to the HTTP port each (default 32;\n"
    "                        0 for no limit)\n"
    "  --max-queue N         most requests queued (default 10000); more are dropped\n"
    "  --max-queue-bytes N   most bytes of request text queued (default 67108864,\n"
    "                        64 MiB); more are dropped\n"
    "  --stall-timeout S     a song that makes no progress for S seconds while it\n"
    "                        should play ends as failed (default 20)\n"
    "  --audio OUTPUT        sound output: auto (default), pulse, alsa, pipewire,\n"
    "                        or null (plays in silence)\n"
    "  --library DIR         serve the music in DIR to listeners' searches\n"
    "  --library-port N      HTTP port of the library and the guests' web page\n"
    "                        (default 8082; 0 picks a free one)\n"
    "  --web-max-waiting N   most songs one web guest may have waiting (default 3)\n"
    "  --data-dir DIR        where operator.key is kept (default: beside the\n"
    "                        program when a config.ini is there, else\n"
    "                        $XDG_CONFIG_HOME/vellora)\n"
    "  --search-service HOST[:PORT]\n"
    "                        the window's song search asks this service (default:\n"
    "                        the music library of --library)\n"
    "  --screenshot FILE     draw the window into the PNG FILE and exit\n"
    "  --page N              the page shown in the screenshot: 0 the queue,\n"
    "                        1 the search, 2 the clients online (default 0)\n"
    "  --screenshot-rows N   with --screenshot: start the server as usual, wait\n"
    "                        (at most 60 s) until clients have queued N requests\n"
    "                        and the first plays, then draw the window\n"
    "  --help, --version\n";

// Builds an error result with default options and exit code 2, wrapping the reason in the
// program's name and a pointer to --help. For example, "--port 70000" yields "vellora-server:
// --port needs a port number from 0 to 65535\nTry 'vellora-server --help'.\n".
ParsedServerOptions fail(const std::string& why) {
    return {{}, "vellora-server: " + why + "\nTry 'vellora-server --help'.\n", 2};
}

}  // namespace

// Arguments before --help or --version are still checked on the way to it, so "--bogus --help"
// fails. Arguments after it are never read, so "--help --bogus" prints the usage.
ParsedServerOptions parseServerOptions(const std::vector<std::string>& args) {
    ParsedServerOptions parsed;
    ServerOptions& o = parsed.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // This consumes the next argument whatever it looks like, so "--port --headless" takes
        // "--headless" as the port text and fails. At the end of the list it gives nothing.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // The option's value as a whole number from `lowest` to `highest`;
        // nothing, with numberError saying what was wanted, otherwise.
        std::optional<std::string> numberError;
        // numberError is declared inside the loop, so it only ever holds the current option's
        // message.
        auto number = [&](long long lowest, long long highest,
                          const char* what) -> std::optional<long long> {
            auto text = value();
            // A missing value and a value outside the range both end in the same message.
            auto n = text ? parseWholeNumber(*text, lowest, highest) : std::nullopt;
            if (!n) {
                numberError = arg + " needs " + what + " from " + std::to_string(lowest) + " to " +
                              std::to_string(highest);
            }
            return n;
        };
        if (arg == "--help") {
            return {{}, kUsage, 0};
        } else if (arg == "--version") {
            return {{}, std::string("vellora-server ") + VELLORA_VERSION + "\n", 0};
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--port") {
            // 0 is allowed here, which the usage describes as picking a free port.
            auto n = number(0, 65535, "a port number");
            if (!n) return fail(*numberError);
            o.port = static_cast<int>(*n);
        } else if (arg == "--max-connections") {
            auto n = number(1, 1'000'000, "a number");
            if (!n) return fail(*numberError);
            o.maxConnections = static_cast<size_t>(*n);
        } else if (arg == "--max-connections-per-address") {
            // 0 is allowed here and means no limit, unlike --max-connections, which needs at least
            // 1.
            auto n = number(0, 1'000'000, "a number");
            if (!n) return fail(*numberError);
            o.maxConnectionsPerAddress = static_cast<size_t>(*n);
        } else if (arg == "--max-queue") {
            auto n = number(1, 100'000'000, "a number");
            if (!n) return fail(*numberError);
            o.maxQueueRows = static_cast<size_t>(*n);
        } else if (arg == "--max-queue-bytes") {
            // The cap is 2^40 bytes.
            auto n = number(1, 1LL << 40, "a number");
            if (!n) return fail(*numberError);
            o.maxQueueBytes = static_cast<size_t>(*n);
        } else if (arg == "--stall-timeout") {
            auto n = number(1, 86'400, "a number of seconds");
            if (!n) return fail(*numberError);
            o.stallTimeoutSeconds = static_cast<int>(*n);
        } else if (arg == "--library") {
            auto text = value();
            // An empty text is refused, because an empty libraryFolder means no library.
            if (!text || text->empty()) return fail("--library needs a music folder");
            o.libraryFolder = *text;
        } else if (arg == "--library-port") {
            auto n = number(0, 65535, "a port number");
            if (!n) return fail(*numberError);
            o.libraryPort = static_cast<int>(*n);
        } else if (arg == "--web-max-waiting") {
            auto n = number(1, 1000, "a number");
            if (!n) return fail(*numberError);
            o.webMaxWaiting = static_cast<size_t>(*n);
        } else if (arg == "--data-dir") {
            auto text = value();
            if (!text || text->empty()) return fail("--data-dir needs a folder");
            o.dataDirectory = *text;
        } else if (arg == "--search-service") {
            auto text = value();
            // The address is only checked here, with 80 as the port when none is given. The text
            // is stored exactly as typed, not the parsed form. ":8082" parses but has an empty
            // host, so it is refused.
            auto hostPort = text ? net::parseHostPort(*text, 80) : std::nullopt;
            if (!hostPort || hostPort->host.empty()) {
                return fail("--search-service needs HOST or HOST:PORT");
            }
            o.searchService = *text;
        } else if (arg == "--screenshot") {
            auto text = value();
            if (!text || text->empty()) return fail("--screenshot needs a file name");
            o.screenshotFile = *text;
        } else if (arg == "--page") {
            auto text = value();
            // This reads the number directly rather than through number(), so it gives its own
            // message. --page is accepted without --screenshot.
            auto n = text ? parseWholeNumber(*text, 0, 2) : std::nullopt;
            if (!n) return fail("--page needs a page number from 0 to 2");
            o.screenshotPage = static_cast<int>(*n);
        } else if (arg == "--screenshot-rows") {
            auto n = number(1, 100, "a number of requests");
            if (!n) return fail(*numberError);
            o.screenshotRows = static_cast<int>(*n);
        } else if (arg == "--audio") {
            auto text = value();
            // Only these five exact, case-sensitive words are accepted.
            if (!text || (*text != "auto" && *text != "pulse" && *text != "alsa" &&
                          *text != "pipewire" && *text != "null")) {
                return fail("--audio needs one of auto, pulse, alsa, pipewire, null");
            }
            o.audioOutput = *text;
        } else {
            // Anything unrecognised is an error, including a stray value such as a bare file name.
            return fail("unknown argument '" + arg + "'");
        }
    }
    // This check runs after the loop because options may come in any order, as in
    // "--screenshot-rows 3 --screenshot a.png".
    if (o.screenshotRows > 0 && o.screenshotFile.empty()) {
        return fail("--screenshot-rows needs --screenshot FILE");
    }
    return parsed;
}

}  // namespace vellora::server
