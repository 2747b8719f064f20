/*
 * Runs a program as a forked child with its standard output, and standard error when asked, going
 * into a pipe. A test can then read that output as lines against deadlines, and reap or kill the
 * child. Bytes read past the last newline wait in buffer_, so readLine and waitForLine share one
 * stream and lose nothing between calls. Once wait has reaped the child, exited_ keeps stop and
 * the destructor from signalling it again.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace vellora::testing {

using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           bool mergeStderr) {
    int pipeFds[2];
    // Close-on-exec keeps stray pipe ends out of the started program; the dup2 copies carry no
    // such flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which stay alive until execv; argv[0] is the program
    // path and the list ends in a null pointer.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (mergeStderr) dup2(pipeFds[1], STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, so wait then reports 127.
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 once the child's copies close, and
    // readLine reports that as the end of output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    if (!exited_) stop(SIGKILL, std::chrono::milliseconds(5000));
    if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is recomputed on each pass, so several reads together stay within
        // `timeout`; a last line without a newline is never returned.
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& prefix,
                                                     std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto line = readLine(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return std::nullopt;
        // Lines before the match are consumed and lost; an empty prefix matches the first line.
        if (line->rfind(prefix, 0) == 0) return line;
    }
    return std::nullopt;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A child killed by a signal reports 128 plus its number, e.g. SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int ChildProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (exited_) return status_;
    kill(pid_, signal);
    int status = wait(timeout);
    if (status == -1) {
        // On time-out the child is killed outright and reaped, yet -1 is still returned.
        kill(pid_, SIGKILL);
        wait(std::chrono::milliseconds(5000));
        return -1;
    }
    return status;
}

}  // namespace vellora::testing
