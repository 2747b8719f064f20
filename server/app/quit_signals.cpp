#include "server/app/quit_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>

#include "common/base/quit_signal_set.h"

namespace vellora::server {

QuitSignals::QuitSignals() {
    sigset_t set = quitSignalSet();
    fd_ = UniqueFd(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd_) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info;
        while (read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // exit(), not quit(): Qt's quit() first asks every window to close,
        // and the server's window refuses (its close box only hides it).
        QCoreApplication::exit(0);
    });
}

}  // namespace vellora::server
