// ChildProcess: runs a program of ours for a test, reads its standard output
// line by line with a time-out, and ends it.
//
// Lives on the test's thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vellora::testing {

class ChildProcess {
  public:
    // Starts `program` with `args`; stdout is read through a pipe, stderr too
    // when `mergeStderr`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 bool mergeStderr = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output, or nothing when none comes within `timeout`
    // or the output has ended.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> waitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout);
    // Sends `signal` and waits for the exit; the exit status, or -1 when the
    // process did not end within `timeout` (it is then killed).
    int stop(int signal, std::chrono::milliseconds timeout);
    // Waits for the process to exit by itself; its exit status or -1.
    int wait(std::chrono::milliseconds timeout);

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool exited_ = false;
    int status_ = -1;
};

}  // namespace vellora::testing
