#include "server/log_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vellora::server {

struct LogWriter::State {
    State(int fd, Limits l, DropNotice notice)
        : out(fcntl(fd, F_DUPFD_CLOEXEC, 0)), limits(l), dropNotice(std::move(notice)) {
        failed = out < 0;
    }
    ~State() {
        if (out >= 0) close(out);
    }

    const int out;  // written by the writer thread only
    const Limits limits;
    const DropNotice dropNotice;

    mutable std::mutex mutex;       // guards everything below
    std::condition_variable wake;   // lines came, or stop
    std::condition_variable done;   // the writer thread ended
    std::deque<std::string> lines;  // each with its line break
    size_t bytes = 0;               // queued and in flight
    uint64_t dropped = 0;
    uint64_t unreported = 0;    // dropped since the last notice
    bool writerAsleep = false;  // waits on `wake` and has not been woken since
    bool stopping = false;
    bool failed = false;  // the descriptor refused a write: nothing more is written
    bool finished = false;
};

LogWriter::LogWriter(int fd, Limits limits, DropNotice dropNotice)
    : state_(std::make_shared<State>(fd, limits, std::move(dropNotice))) {
    std::thread(run, state_).detach();
}

LogWriter::~LogWriter() {
    stop();
}

bool LogWriter::write(std::string_view line) {
    // Callers on several threads contend for the lock: the copy is made
    // before it, and the writer is woken after it, only when it sleeps.
    std::string copy;
    copy.reserve(line.size() + 1);
    copy.append(line);
    copy.push_back('\n');
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping || s.failed || s.lines.size() >= s.limits.maxLines ||
            s.bytes + copy.size() > s.limits.maxBytes) {
            ++s.dropped;
            ++s.unreported;
            return false;
        }
        if (s.unreported > 0) {
            // The notice itself may go past the limits by one short line.
            std::string notice = s.dropNotice ? s.dropNotice(s.unreported) + '\n' : std::string();
            s.unreported = 0;
            s.bytes += notice.size();
            if (!notice.empty()) s.lines.push_back(std::move(notice));
        }
        s.bytes += copy.size();
        s.lines.push_back(std::move(copy));
        if (!s.writerAsleep) return true;
        s.writerAsleep = false;
    }
    s.wake.notify_one();
    return true;
}

bool LogWriter::stop(std::chrono::milliseconds flushFor) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (!s.stopping) {
        s.stopping = true;
        s.wake.notify_one();
        s.done.wait_for(lock, flushFor, [&s] { return s.finished; });
    }
    return s.finished && !s.failed;
}

uint64_t LogWriter::droppedLines() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

void LogWriter::run(std::shared_ptr<State> state) {
    // A reader that went away makes write(2) fail with EPIPE instead of
    // killing the program: the signal is aimed at this thread, and blocked here.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        while (s.lines.empty() && !s.stopping && !s.failed) {
            s.writerAsleep = true;
            s.wake.wait(lock);
        }
        s.writerAsleep = false;
        if (s.lines.empty() || s.failed) break;
        // Taken whole, joined with the lock released: writers queue meanwhile.
        std::deque<std::string> taken;
        taken.swap(s.lines);
        lock.unlock();
        size_t count = taken.size();
        std::string batch;
        size_t size = 0;
        for (const std::string& line : taken) size += line.size();
        batch.reserve(size);
        for (const std::string& line : taken) batch += line;
        taken.clear();

        bool ok = true;
        for (size_t at = 0; at < batch.size();) {
            ssize_t n = ::write(s.out, batch.data() + at, batch.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            at += static_cast<size_t>(n);
        }

        lock.lock();
        s.bytes -= batch.size();
        if (!ok) {
            s.failed = true;
            s.dropped += count + s.lines.size();
            for (const std::string& line : s.lines) s.bytes -= line.size();
            s.lines.clear();
        }
    }
    s.finished = true;
    s.done.notify_all();
}

}  // namespace vellora::server
