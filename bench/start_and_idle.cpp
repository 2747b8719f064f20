// Load driver for start-up and idle memory: starts each program in turn on a
// free port of 127.0.0.1 and times from the spawn until the port accepts a
// connection; then, after a second of idleness, reads the program's
// resident memory (anonymous and file-backed) and threads from /proc.
// Rounds alternate between the programs, so that both see the same noise.
//
// usage: start_and_idle ROUNDS LABEL=COMMAND [LABEL=COMMAND ...]
//   COMMAND is a program path and its arguments, split at spaces; "{port}"
//   in it is replaced by the free port.
//   e.g. start_and_idle 15 floor="build/bin/listen_floor {port}"
//        server="build/bin/vellora-server --headless --audio null --port {port}"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_peer.h"
#include "tests/support/child_process.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Program {
    std::string label;
    std::string command;
    std::vector<double> startMs;
    long anonKiB = -1, fileKiB = -1, threads = -1;
};

uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    close(fd);
    return ntohs(at.sin_port);
}

bool accepts(uint16_t port) {
    int fd = vellora::bench::connectFrom(htonl(INADDR_LOOPBACK), port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::vector<std::string> words(std::string command, uint16_t port) {
    for (size_t at; (at = command.find("{port}")) != std::string::npos;) {
        command.replace(at, 6, std::to_string(port));
    }
    std::istringstream in(command);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

void round(Program& program, bool measureMemory) {
    uint16_t port = freePort();
    if (accepts(port)) throw std::runtime_error("port " + std::to_string(port) + " was taken");
    std::vector<std::string> args = words(program.command, port);
    std::string path = args.front();
    args.erase(args.begin());
    Clock::time_point spawned = Clock::now();
    vellora::testing::ChildProcess child(path, args);
    while (!accepts(port)) {
        if (Clock::now() - spawned > 10s)
            throw std::runtime_error(program.label + " never listened");
        std::this_thread::sleep_for(200us);
    }
    double startMs = std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
    // A child that could not bind left someone else's listener answering.
    std::this_thread::sleep_for(20ms);
    if (vellora::bench::statusKiB(child.pid(), "RssAnon:") < 0) {
        throw std::runtime_error(program.label + " ended by itself");
    }
    program.startMs.push_back(startMs);
    if (measureMemory) {
        std::this_thread::sleep_for(1s);
        program.anonKiB = vellora::bench::statusKiB(child.pid(), "RssAnon:");
        program.fileKiB = vellora::bench::statusKiB(child.pid(), "RssFile:");
        program.threads = vellora::bench::statusKiB(child.pid(), "Threads:");
    }
    child.stop(SIGTERM, 5s);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: start_and_idle ROUNDS LABEL=COMMAND [LABEL=COMMAND ...]\n");
        return 2;
    }
    int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        std::string labelled = argv[i];
        size_t eq = labelled.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "start_and_idle: %s is not LABEL=COMMAND\n", argv[i]);
            return 2;
        }
        programs.push_back({labelled.substr(0, eq), labelled.substr(eq + 1), {}});
    }
    try {
        for (int r = 0; r < rounds; ++r) {
            for (Program& program : programs) {
                // A free port may be taken by another program before the
                // child binds it; that round is run again on another port.
                for (int attempt = 1;; ++attempt) {
                    try {
                        round(program, r == 0);
                        break;
                    } catch (const std::runtime_error&) {
                        if (attempt == 3) throw;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "start_and_idle: %s\n", e.what());
        return 1;
    }
    std::printf(
        "| program | start median ms | start min ms | RssAnon MiB | RssFile MiB | threads |\n"
        "|---|---|---|---|---|---|\n");
    for (const Program& p : programs) {
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %ld |\n", p.label.c_str(),
                    median(p.startMs), *std::min_element(p.startMs.begin(), p.startMs.end()),
                    double(p.anonKiB) / 1024, double(p.fileKiB) / 1024, p.threads);
    }
    return 0;
}
