// vellora-cli request: sends one song request to the server; with --history
// the song also enters the client's history file, as the window's
// double-click on a search result does.
#include <cstdio>
#include <optional>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "client/song_lists.h"
#include "common/base/data_directory.h"
#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/net/default_ports.h"
#include "common/net/host_port.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"

namespace vellora::cli {
namespace {

constexpr const char* kHelp =
    "usage: vellora-cli request [--server HOST[:PORT]] [--history [--singer TEXT]]\n"
    "                           [--data-dir DIR] TITLE URL\n"
    "\n"
    "Asks the jukebox server to play the song at URL under the name TITLE.\n"
    "  --server HOST[:PORT]   the server (default this machine, port 8081)\n"
    "  --history              also add the song to the client's history\n"
    "                         (\"已点歌曲.dta\"), before it is sent, as the\n"
    "                         client window does; it stays there when the\n"
    "                         server cannot be reached\n"
    "  --singer TEXT          the singer the history row shows\n"
    "  --data-dir DIR         the client's data directory (default: the\n"
    "                         programs' directory when a config.ini is there,\n"
    "                         else $XDG_CONFIG_HOME/vellora)\n";

}  // namespace

int runRequest(const std::vector<std::string>& args) {
    // The first list holds the options read with value(), the second the one read with flag().
    Arguments parsed = parseArguments(args, {"--server", "--singer", "--data-dir"}, {"--history"});
    if (parsed.flag("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) return usageError("request", parsed.error);
    if (parsed.positional.size() != 2) return usageError("request", "needs TITLE and URL");
    // An absent --server becomes the empty text, and parseHostPort then applies net::kServerPort;
    // an empty host stands for this machine, as the help says.
    auto server = net::parseHostPort(parsed.value("--server").value_or(""), net::kServerPort);
    if (!server) return usageError("request", "--server needs HOST or HOST:PORT");
    bool history = parsed.flag("--history");
    // --singer and --data-dir only feed the history row, so giving them without --history is a
    // usage error, not something silently ignored.
    if (!history && (parsed.value("--singer") || parsed.value("--data-dir"))) {
        return usageError("request", "--singer and --data-dir go with --history");
    }
    // Both texts become GBK once, here, so the history row and the packet carry the same bytes.
    std::string title = text::utf8ToGbk(parsed.positional[0]);
    std::string url = text::utf8ToGbk(parsed.positional[1]);

    // The history row is written before any connection is tried. If writing it fails, the command
    // stops and nothing is sent; if the send fails later, the row stays.
    if (history) {
        auto option = parsed.value("--data-dir");
        // Without --data-dir an empty optional goes in, and chooseDataDirectory picks between the
        // programs' directory and $XDG_CONFIG_HOME/vellora.
        Result<std::filesystem::path> directory = chooseDataDirectory(dataDirectoryInputs(
            option ? std::optional<std::filesystem::path>(*option) : std::nullopt));
        if (!directory) return failure("request", directory.error());
        // Without --singer the row's singer is the empty text.
        auto rows =
            client::SongLists(*directory)
                .addHistoryRow(title, text::utf8ToGbk(parsed.value("--singer").value_or("")), url);
        if (!rows) return failure("request", rows.error());
    }

    // The fields go in this order: the song-request text from systemTexts, then the title, then
    // the URL.
    messaging::MessagePacket packet;
    packet.append(text::systemTexts().songRequest);
    packet.append(title);
    packet.append(url);

    messaging::ERPCClient client;
    // The callback ignores every event, because this command only sends.
    if (!client.connect(server->port, server->host, [](const messaging::ClientEvent&) {})) {
        return failure("request", client.errorText());
    }
    // Any refused send is reported with this one message.
    if (!client.send(packet.pack())) {
        return failure("request", "the request is too long to send");
    }
    // Exit 0 means the request went out. It does not mean the server played the song.
    client.close();  // waits until the request has gone out
    return 0;
}

}  // namespace vellora::cli
