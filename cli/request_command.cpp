// vellora-cli request: sends one song request to the server.
#include <cstdio>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/net/default_ports.h"
#include "common/net/host_port.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"

namespace vellora::cli {
namespace {

constexpr const char* kHelp =
    "usage: vellora-cli request [--server HOST[:PORT]] TITLE URL\n"
    "\n"
    "Asks the jukebox server to play the song at URL under the name TITLE.\n"
    "  --server HOST[:PORT]   the server (default this machine, port 8081)\n";

}  // namespace

int runRequest(const std::vector<std::string>& args) {
    Arguments parsed = parseArguments(args, {"--server"});
    if (parsed.flag("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) return usageError("request", parsed.error);
    if (parsed.positional.size() != 2) return usageError("request", "needs TITLE and URL");
    auto server = net::parseHostPort(parsed.value("--server").value_or(""), net::kServerPort);
    if (!server) return usageError("request", "--server needs HOST or HOST:PORT");

    messaging::MessagePacket packet;
    packet.append(text::systemTexts().songRequest);
    packet.append(text::utf8ToGbk(parsed.positional[0]));
    packet.append(text::utf8ToGbk(parsed.positional[1]));

    messaging::ERPCClient client;
    if (!client.connect(server->port, server->host, [](const messaging::ClientEvent&) {})) {
        return failure("request", client.errorText());
    }
    if (!client.send(packet.pack())) {
        return failure("request", "the request is too long to send");
    }
    client.close();  // waits until the request has gone out
    return 0;
}

}  // namespace vellora::cli
