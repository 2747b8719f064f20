// vellora-cli watch: prints every message the server sends, one line each,
// its fields as UTF-8 joined by tabs.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/messaging/erpc_client.h"
#include "common/messaging/message_packet.h"
#include "common/net/default_ports.h"
#include "common/net/host_port.h"
#include "common/text/tsv_field.h"

namespace vellora::cli {
namespace {

// Exit 1 covers three cases: the connect fails, the server closes, or the time-out comes before
// --count messages. A time-out without --count exits 0.
constexpr const char* kHelp =
    "usage: vellora-cli watch [--server HOST[:PORT]] [--count N] [--timeout S]\n"
    "\n"
    "Prints each message the jukebox server sends (what starts playing, and\n"
    "the playing position), its fields separated by tabs.\n"
    "  --server HOST[:PORT]   the server (default this machine, port 8081)\n"
    "  --count N              stop after N messages\n"
    "  --timeout S            stop after S seconds\n"
    "Exits 0 when done, 1 when the connection fails or ends, or when the\n"
    "time-out comes before N messages.\n";

// What the event thread tells the main thread.
struct WatchState {
    std::mutex mutex;  // guards the members below
    // The event callback notifies this after each event, and the main thread waits on it with the
    // done test.
    std::condition_variable changed;
    // Counts the lines printed so far; with --count it never goes past N.
    long printed = 0;
    // Set by the first event that carries no data.
    bool closed = false;
};

}  // namespace

int runWatch(const std::vector<std::string>& args) {
    Arguments parsed = parseArguments(args, {"--server", "--count", "--timeout"});
    if (parsed.flag("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) return usageError("watch", parsed.error);
    if (!parsed.positional.empty()) return usageError("watch", "takes no arguments");
    auto server = net::parseHostPort(parsed.value("--server").value_or(""), net::kServerPort);
    if (!server) return usageError("watch", "--server needs HOST or HOST:PORT");
    auto countText = parsed.value("--count");
    auto timeoutText = parsed.value("--timeout");
    // Absent options stay nullopt. A given but non-positive value also becomes nullopt, and the
    // checks below tell the two cases apart by countText and timeoutText.
    auto count = countText ? positiveNumber(*countText) : std::nullopt;
    auto timeout = timeoutText ? positiveNumber(*timeoutText) : std::nullopt;
    if (countText && !count) return usageError("watch", "--count needs a positive number");
    if (timeoutText && !timeout) {
        return usageError("watch", "--timeout needs a positive number of seconds");
    }

    WatchState state;
    messaging::ERPCClient client;
    // Runs on the transport's event thread. The whole handler holds state.mutex, so printing and
    // counting never interleave with the main thread's checks.
    auto onEvent = [&](const messaging::ClientEvent& event) {
        std::string bytes;
        std::lock_guard lock(state.mutex);
        // An event that yields data is a message. Any other event is treated as the connection
        // ending.
        if (client.eventData(event, bytes)) {
            // Once N lines are out, later messages are dropped unprinted and nobody is notified;
            // the main thread has already been woken by the Nth.
            if (count && state.printed >= *count) return;
            messaging::MessagePacket packet;
            packet.unpack(bytes);
            std::string line;
            // Packet fields are numbered from 1 to count().
            for (int i = 1; i <= packet.count(); ++i) {
                if (i > 1) line += '\t';
                line += text::gbkToTsvField(packet.field(i));
            }
            std::printf("%s\n", line.c_str());
            // The flush shows each line at once, even when stdout is a pipe.
            std::fflush(stdout);
            ++state.printed;
        } else {
            state.closed = true;
        }
        state.changed.notify_all();
    };
    if (!client.connect(server->port, server->host, onEvent)) {
        return failure("watch", client.errorText());
    }
    // The note goes to stderr, so stdout carries only messages; an empty host is shown as
    // 127.0.0.1.
    std::fprintf(stderr, "watching %s:%d\n",
                 server->host.empty() ? "127.0.0.1" : server->host.c_str(), server->port);

    std::unique_lock lock(state.mutex);
    // The predicate is checked before the first wait, so events that arrived before the main
    // thread got here still count.
    auto done = [&] { return state.closed || (count && state.printed >= *count); };
    if (timeout) {
        // wait_for returns at the time-out even while done is still false; the checks below tell
        // the cases apart.
        state.changed.wait_for(lock, std::chrono::seconds(*timeout), done);
    } else {
        state.changed.wait(lock, done);
    }
    // Both results are copied under the lock, and the lock is dropped before close, so a handler
    // still running can take the mutex.
    bool reachedCount = count && state.printed >= *count;
    bool closed = state.closed;
    lock.unlock();
    client.close();
    // A reached count wins, even if the server closed right after it. Otherwise a close exits 1,
    // and a time-out exits 1 only when --count was given: "--timeout 5" alone exits 0, "--count 3
    // --timeout 5" with two messages exits 1.
    if (reachedCount) return 0;
    if (closed) return failure("watch", "the server closed the connection");
    return count ? failure("watch",
                           "the time-out came before " + std::to_string(*count) + " messages")
                 : 0;
}

}  // namespace vellora::cli
