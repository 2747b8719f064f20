// QuitSignals: turns SIGINT and SIGTERM into an orderly quit of the Qt event
// loop, so that the program ends through its normal shutdown path.
//
// blockInAllThreads() must run in main() before any thread starts, so that no
// thread is interrupted by those signals; the watcher then reads them from a
// signalfd on the main thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vellora::server {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    static void blockInAllThreads();

    // Calls QCoreApplication::quit() on the first SIGINT or SIGTERM.
    QuitSignals();
    ~QuitSignals() override;

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vellora::server
