// The signals that ask a program to quit in order (SIGINT, SIGTERM), and
// how a program takes them over before it starts any thread.
//
// blockQuitSignals() must run in main() before any thread starts: every
// thread then inherits the blocked mask, and the program receives the
// signals only where it asks for them (sigwait, a signalfd).
#pragma once

#include <signal.h>

namespace vellora {

// SIGINT and SIGTERM.
[[nodiscard]] sigset_t quitSignalSet();

// Restores the default action of both (a shell starts background jobs with
// SIGINT ignored, and an ignored signal is never delivered, not even to
// sigwait or a signalfd), then blocks them in the calling thread.
void blockQuitSignals();

}  // namespace vellora
