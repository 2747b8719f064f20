// vellora-client: the listener's window of the jukebox.
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/app/client_app.h"
#include "client/app/client_icon.h"
#include "client/app/client_options.h"
#include "common/base/data_directory.h"
#include "common/widgets/cjk_font.h"
#include "common/widgets/program_icon.h"

using namespace vellora;
using namespace vellora::client;

namespace {

// The longest a screenshot waits for the first connection attempt, and then
// for the search of the page "点歌台".
constexpr int kScreenshotWaitMs = 15000;

// Waits until `signal` of `sender` fires or the wait runs out.
template <typename Sender, typename Signal>
void waitFor(Sender* sender, Signal signal) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(kScreenshotWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window as it stands once the first connection attempt has ended (the
// stored lists shown); on the page "点歌台", after searching its song box's
// text when connected.
int takeScreenshot(ClientApp& client, const ClientOptions& options) {
    bool connected = false;
    QObject::connect(&client, &ClientApp::firstAttemptEnded,
                     [&connected](bool ok) { connected = ok; });
    client.start();
    waitFor(&client, &ClientApp::firstAttemptEnded);
    if (connected && options.screenshotPage == 0) {
        client.window().search().searchFirstPage();
        waitFor(&client.window().search(), &widgets::SearchRunner::searchEnded);
    }
    QCoreApplication::processEvents();
    if (!client.window().grab().save(QString::fromStdString(options.screenshotFile), "PNG")) {
        std::fprintf(stderr, "vellora-client: cannot write %s\n", options.screenshotFile.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ParsedClientOptions parsed = parseClientOptions({argv + 1, argv + argc});
    if (parsed.message) {
        std::fputs(parsed.message->c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const ClientOptions& options = parsed.options;
    bool screenshot = !options.screenshotFile.empty();
    if (screenshot) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    widgets::useCjkFont();
    QApplication::setWindowIcon(widgets::programIcon(drawClientIcon));

    std::optional<std::filesystem::path> dataDirOption;
    if (!options.dataDir.empty()) dataDirOption = options.dataDir;
    Result<std::filesystem::path> dataDirectory =
        chooseDataDirectory(dataDirectoryInputs(dataDirOption));
    if (!dataDirectory) {
        // Without its directory the client could keep neither its settings
        // nor its lists; a window launcher shows no stderr.
        std::fprintf(stderr, "vellora-client: %s\n", dataDirectory.error().c_str());
        if (!screenshot) {
            QMessageBox::critical(nullptr, QStringLiteral("vellora-client"),
                                  QString::fromStdString(dataDirectory.error()));
        }
        return 1;
    }

    ClientApp client(*dataDirectory);
    client.window().tabs().setCurrentIndex(options.screenshotPage);
    if (!screenshot) {
        client.start();
        return app.exec();
    }
    return takeScreenshot(client, options);
}
