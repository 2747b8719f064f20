// QuitSignals: turns SIGINT and SIGTERM into an orderly quit of the Qt event
// loop, so that the program ends through its normal shutdown path.
//
// blockQuitSignals() (common/base/quit_signal_set.h) must run in main()
// before any thread starts, so that no thread is interrupted by those
// signals; the watcher then reads them from a signalfd on the main thread.
//
// Lives on the main thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "common/base/unique_fd.h"

namespace vellora::server {

class QuitSignals : public QObject {
    Q_OBJECT
  public:
    // Calls QCoreApplication::quit() on the first SIGINT or SIGTERM.
    QuitSignals();

  private:
    UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;  // after fd_: goes before the descriptor it watches
};

}  // namespace vellora::server
