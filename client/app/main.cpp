// vellora-client: the listener's window of the jukebox.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/app/client_icon.h"
#include "client/app/client_options.h"
#include "client/app/client_window.h"
#include "common/net/default_ports.h"
#include "common/widgets/cjk_font.h"
#include "common/widgets/program_icon.h"

using namespace vellora;
using namespace vellora::client;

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

    // The search service of a server on this machine, until the client's
    // start-up reads the server's address from config.ini.
    ClientWindow window("127.0.0.1:" + std::to_string(net::kLibraryPort));
    window.tabs().setCurrentIndex(options.screenshotPage);
    window.show();
    if (!screenshot) return app.exec();

    // The window as it opens, before any connection.
    QCoreApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(options.screenshotFile), "PNG")) {
        std::fprintf(stderr, "vellora-client: cannot write %s\n", options.screenshotFile.c_str());
        return 1;
    }
    return 0;
}
