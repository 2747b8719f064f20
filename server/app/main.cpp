// vellora-server: the jukebox on the machine with the loudspeakers.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/base/quit_signal_set.h"
#include "common/text/system_texts.h"
#include "common/widgets/cjk_font.h"
#include "common/widgets/gbk_qstring.h"
#include "common/widgets/program_icon.h"
#include "server/app/now_playing_relay.h"
#include "server/app/quit_signals.h"
#include "server/app/scheduler_clock.h"
#include "server/app/server_icon.h"
#include "server/app/server_window.h"
#include "server/event_log.h"
#include "server/join_code.h"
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
        log.warning(MediaPlayerControl::outputReport(failing, detail));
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

// Where guests and the operator open the web page; the QR codes only for a
// person at a terminal.
void announceWebPage(EventLog& log, JukeboxServer& server) {
    int port = server.library().port();
    log.libraryListening(port);
    bool terminal = isatty(STDOUT_FILENO) == 1;
    for (const std::string& address : webPageAddresses(port)) {
        log.webPage(address);
        std::optional<QrCode> code = terminal ? encodeQrCode(address) : std::nullopt;
        if (code) log.drawing(terminalDrawing(*code));
    }
    if (!server.operatorKey().empty()) {
        log.operatorPage(operatorPageAddress(port, server.operatorKey()));
    } else {
        log.warning("no operator key, so nobody may skip or remove songs from the web page: " +
                    server.operatorKeyError());
    }
}

// Draws the window into the screenshot file; false (and says so) when it cannot.
bool saveScreenshot(ServerWindow& window, const ServerOptions& options) {
    window.tabs().setCurrentIndex(options.screenshotPage);
    QCoreApplication::processEvents();
    if (window.grab().save(QString::fromStdString(options.screenshotFile), "PNG")) return true;
    std::fprintf(stderr, "vellora-server: cannot write %s\n", options.screenshotFile.c_str());
    return false;
}

// The screenshot of a server at work: waits until clients have queued the
// rows asked for and the first plays: the queue list shows them, the status
// bar names the song and the player has reported it (the strip shows it
// playing). False when that does not happen within the time allowed, or a
// quit signal came first.
bool screenshotWhenQueued(ServerWindow& window, MediaPlayerControl& player,
                          const ServerOptions& options) {
    constexpr std::chrono::seconds kWaitForRequests{60};
    constexpr int kReady = 2;  // not 0, which a quit signal's exit() gives
    QAbstractItemModel* queue = window.queuePage().list()->model();
    const QString playing = vellora::widgets::fromGbk(vellora::text::systemTexts().playing);
    QEventLoop wait;
    auto check = [&] {
        if (queue->rowCount() >= options.screenshotRows &&
            queue->index(0, kColumnState).data().toString() == playing && !player.observed().idle) {
            wait.exit(kReady);
        }
    };
    // The player's reports have no signal of their own: a short look-again
    // serves this one-off wait.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &wait, check);
    again.start(50);
    QTimer::singleShot(kWaitForRequests, &wait, [&wait] { wait.exit(1); });
    if (wait.exec() != kReady) {
        std::fprintf(stderr,
                     "vellora-server: no screenshot: %d requests were not queued and playing "
                     "within %d s\n",
                     options.screenshotRows, static_cast<int>(kWaitForRequests.count()));
        return false;
    }
    return saveScreenshot(window, options);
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
    announceWebPage(log, server);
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
    vellora::widgets::useCjkFont();
    QApplication::setWindowIcon(vellora::widgets::programIcon(drawServerIcon));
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
        // The window shows a failing output in its status bar; the log hears it too.
        QObject::connect(&window, &ServerWindow::outputReported, &app,
                         [&log](const QString& text) { log.warning(text.toStdString()); });
        if (screenshot && options.screenshotRows == 0) {
            // The window as it opens, without taking the port.
            window.show();
            if (!saveScreenshot(window, options)) status = 1;
        } else {
            window.show();
            bool started = window.start(options);
            if (started) {
                log.listening(server.transport().port());
                announceWebPage(log, server);
            }
            if (!screenshot) {
                status = app.exec();
            } else if (!started || !screenshotWhenQueued(window, server.player(), options)) {
                status = 1;
            }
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
