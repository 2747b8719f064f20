// vellora-server: the jukebox on the machine with the loudspeakers.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "common/base/quit_signal_set.h"
#include "server/app/cjk_font.h"
#include "server/app/now_playing_relay.h"
#include "server/app/program_icon.h"
#include "server/app/quit_signals.h"
#include "server/app/scheduler_clock.h"
#include "server/app/server_window.h"
#include "server/event_log.h"
#include "server/jukebox_server.h"
#include "server/server_options.h"

using namespace vellora::server;

namespace {

constexpr std::chrono::milliseconds kLogFlushOnQuit{500};

const char* endedHow(MediaPlayerControl::EndReason reason) {
    switch (reason) {
        case MediaPlayerControl::EndReason::Finished:
            return "finished";
        case MediaPlayerControl::EndReason::Stopped:
            return "stopped";
        case MediaPlayerControl::EndReason::Failed:
            return "failed";
        case MediaPlayerControl::EndReason::Refused:
            return "refused";
    }
    return "";
}

// Every client is a socket: let the server hold as many as the system allows
// this process, not the small default a shell hands down.
void raiseOpenFileLimit() {
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Large buffers (a client's unfinished 1 MiB message, a long title) come
// from the network and go again. Freed inside the heap, their memory would
// stay with the process for good; mapped each by itself from 128 KiB on, it
// goes back to the system as soon as they are freed.
void returnLargeBuffersToTheSystem() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

std::string outputText(bool failing, const std::string& detail) {
    if (!failing) return "audio output works again";
    return "audio output failed (" + detail +
           "): the song waits, and the output is tried again every " +
           std::to_string(MediaPlayerControl::kOutputRetry.count()) + " s";
}

// The event log hears what happens in both front ends. It never blocks:
// these listeners run under the queue's lock and on the transport's threads.
void logEvents(EventLog& log, JukeboxServer& server) {
    server.queue().subscribe([&log](const QueueChange& change) {
        if (change.kind == QueueChange::Kind::RowAppended) log.queued(change.cells);
        if (change.kind == QueueChange::Kind::RowRemoved) log.removed(change.cells);
    });
    server.intake().setRefusalListener(
        [&log, &server](vellora::messaging::ClientId client, RequestQueue::Append why) {
            RequestQueue::Limits limits = server.queue().limits();
            std::string cap =
                why == RequestQueue::Append::TooManyRows
                    ? std::to_string(limits.maxRows) + " rows, --max-queue"
                    : std::to_string(limits.maxBytes) + " bytes of text, --max-queue-bytes";
            log.warning("request of client " + std::to_string(client) +
                        " dropped: the queue is full (" + cap + ")");
        });
    server.transport().setNoticeHandler([&log](const std::string& line) { log.warning(line); });
    server.library().setNoticeListener(
        [&log](const std::string& line) { log.warning("music library: " + line); });
    server.player().setEndedCallback(
        [&log](const std::string& url, MediaPlayerControl::EndReason reason,
               const std::string& detail) { log.ended(url, endedHow(reason), detail); });
    server.player().setOutputCallback([&log](bool failing, const std::string& detail) {
        log.warning(outputText(failing, detail));
    });
    server.library().setIndexListener(
        [&log](const vellora::library::LibraryService::IndexReport& r) {
            if (r.error.empty()) {
                log.libraryIndexed(r.songs, static_cast<long>(r.took.count()));
            } else {
                log.libraryIndexFailed(r.error);
            }
        });
}

int runHeadless(int argc, char** argv, const ServerOptions& options) {
    raiseOpenFileLimit();
    returnLargeBuffersToTheSystem();
    vellora::blockQuitSignals();
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv needs it; Qt changes it
    QuitSignals quitSignals;

    EventLog log(STDOUT_FILENO);
    JukeboxServer server(log);
    logEvents(log, server);
    SchedulerClock clock(server);
    if (!server.start(options)) {
        std::fprintf(stderr, "vellora-server: %s\n", server.errorText().c_str());
        return 1;
    }
    if (!server.playerError().empty()) {
        std::fprintf(stderr, "vellora-server: playing without sound: %s\n",
                     server.playerError().c_str());
    }
    log.listening(server.transport().port());
    if (!options.libraryFolder.empty()) log.libraryListening(server.library().port());
    clock.start();

    int status = app.exec();
    clock.stop();
    server.stop();
    // A log nobody reads may hold its writer in write(2) for ever: the
    // flush is bounded so that a quit signal ends the program within 2 s.
    log.stop(kLogFlushOnQuit);
    return status;
}

// The window over the same jukebox: start and end as headless, with the
// window's clock in place of the headless one.
int runWindow(int argc, char** argv, const ServerOptions& options) {
    bool screenshot = !options.screenshotFile.empty();
    if (screenshot) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    raiseOpenFileLimit();
    returnLargeBuffersToTheSystem();
    vellora::blockQuitSignals();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv needs it; Qt changes it
    useCjkFont();
    QApplication::setWindowIcon(programIcon());
    // Hidden in the tray, the window is closed in Qt's eyes: only "退出" quits.
    QApplication::setQuitOnLastWindowClosed(false);
    QuitSignals quitSignals;

    EventLog log(STDOUT_FILENO);
    NowPlayingRelay display(log);
    JukeboxServer server(display);
    logEvents(log, server);
    int status = 0;
    {
        ServerWindow window(server);
        display.setWindow(&window);
        // exit(), not quit(), which would first ask the window to close.
        QObject::connect(&window, &ServerWindow::quitRequested, &app,
                         [] { QCoreApplication::exit(0); });
        // A failing output shows in the window's status bar as well.
        server.player().setOutputCallback([&log, &window](bool failing, const std::string& detail) {
            std::string text = outputText(failing, detail);
            log.warning(text);
            window.showNotice(QString::fromStdString(text));
        });
        if (screenshot) {
            // The window as it opens, without taking the port.
            window.tabs().setCurrentIndex(options.screenshotPage);
            window.show();
            QCoreApplication::processEvents();
            if (!window.grab().save(QString::fromStdString(options.screenshotFile), "PNG")) {
                std::fprintf(stderr, "vellora-server: cannot write %s\n",
                             options.screenshotFile.c_str());
                status = 1;
            }
        } else {
            window.show();
            if (window.start(options)) {
                log.listening(server.transport().port());
                if (!options.libraryFolder.empty()) {
                    log.libraryListening(server.library().port());
                }
            }
            status = app.exec();
        }
        // The end, in order: the clock stopped, the player closed, the
        // transport stopped and the port released; then the window goes,
        // with no wakeup of the player left to reach it.
        window.clock().stop();
        server.stop();
        display.setWindow(nullptr);
    }
    log.stop(kLogFlushOnQuit);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    ParsedServerOptions parsed = parseServerOptions({argv + 1, argv + argc});
    if (parsed.message) {
        std::fputs(parsed.message->c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    if (!parsed.options.headless) return runWindow(argc, argv, parsed.options);
    return runHeadless(argc, argv, parsed.options);
}
