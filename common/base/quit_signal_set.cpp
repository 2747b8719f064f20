/*
 * Builds the SIGINT and SIGTERM set. blockQuitSignals puts both back to their default action, then
 * blocks them in the calling thread only.
 */
#include "common/base/quit_signal_set.h"

#include <pthread.h>

namespace vellora {

sigset_t quitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void blockQuitSignals() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t set = quitSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace vellora
