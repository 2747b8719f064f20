// vellora-server: the jukebox on the machine with the loudspeakers.
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "server/event_log.h"
#include "server/jukebox_server.h"
#include "server/quit_signals.h"
#include "server/server_options.h"

using namespace vellora::server;

// Parses the arguments after the program name; when the parser returns a message, the program ends
// before any Qt object exists, printing it on stdout for exit code 0 and on stderr otherwise.
int main(int argc, char** argv) {
    ParsedServerOptions parsed = parseServerOptions({argv + 1, argv + argc});
    if (parsed.message) {
        std::fputs(parsed.message->c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const ServerOptions& options = parsed.options;
    // Only headless runs are supported; any other request exits with status 2.
    if (!options.headless) {
        std::fputs("vellora-server: this build has no window yet; start it with --headless\n",
                   stderr);
        return 2;
    }

    // Called before the application object and the server exist, so every thread they start comes
    // after it.
    QuitSignals::blockInAllThreads();
    QCoreApplication app(argc, argv);
    QuitSignals quitSignals;

    EventLog log(stdout);
    JukeboxServer server;
    // The log records only appended queue rows; other change kinds are ignored.
    server.queue().subscribe([&log](const QueueChange& change) {
        if (change.kind == QueueChange::Kind::RowAppended) log.queued(change.cells);
    });
    if (!server.start(options)) {
        std::fprintf(stderr, "vellora-server: %s\n", server.errorText().c_str());
        return 1;
    }
    // Logged only after start() succeeded.
    log.listening(server.transport().port());

    int status = app.exec();
    // The server is stopped after the event loop returns, and the loop's status becomes the exit
    // code.
    server.stop();
    return status;
}
