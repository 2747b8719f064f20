// LogWriter: hands lines to a file descriptor without ever making the caller
// wait for it. Lines go into a bounded queue (by lines and by bytes) that a
// writer thread of its own empties with write(2). When the queue is full,
// the line is dropped and counted; the first line accepted after drops is
// preceded by a notice of how many were lost (made by `dropNotice`), so a
// reader of the log learns that it fell behind.
//
// Why the thread is detached: a descriptor that nobody reads (a pipe whose
// reader stalled) keeps write(2) blocked for ever, and nothing portable
// interrupts it. stop() therefore waits a bounded time for the queue to
// drain and then abandons the thread; the thread keeps its own share of the
// state and its own duplicate of the descriptor, so whatever it does later
// touches nothing that was destroyed, and the process can exit at once.
// SIGPIPE is blocked on the writer thread: a reader that went away ends the
// writing (later lines are counted as dropped), not the program.
//
// Thread-safe: write() and stop() may be called from any thread; write()
// never blocks on the descriptor. The state's mutex guards the queue, the
// counters and the stop flag; the writer thread joins and writes a batch with
// it released, and is woken only when it sleeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::server {

class LogWriter {
  public:
    struct Limits {
        size_t maxLines = 4096;
        size_t maxBytes = 1 << 20;
    };
    // The line that tells how many lines were dropped (without its line break).
    using DropNotice = std::function<std::string(uint64_t dropped)>;

    // Writes to a duplicate of `fd`; the caller keeps its own descriptor.
    LogWriter(int fd, Limits limits, DropNotice dropNotice);
    // Stops with a short flush, see stop().
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues `line` and a line break. False when the line was dropped: the
    // queue was full, the writer stopped, or the descriptor failed.
    bool write(std::string_view line);
    // Refuses further lines and waits up to `flushFor` for the queued ones to
    // be written. True when all were; otherwise the writer thread is left to
    // finish (or stay blocked) on its own.
    bool stop(std::chrono::milliseconds flushFor = kDefaultFlush);
    // Lines dropped so far, the ones already reported included.
    uint64_t droppedLines() const;

    static constexpr std::chrono::milliseconds kDefaultFlush{1000};

  private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace vellora::server
