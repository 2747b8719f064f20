// vellora-library: the music library search service on its own.
//   vellora-library [--port N] [--bind ADDR] DIR   serve DIR until SIGINT or SIGTERM
//   vellora-library --make-demo DIR                write the demo library into DIR
// While serving it prints, one line each, tab-separated:
//   listening <port>
//   indexed <songs> <milliseconds>     after the first scan and each change
//   index-failed <reason>
//   notice <text>                      connections refused at a limit, or the
//                                      folder rescanned on a timer, not watched
#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/net/io_threads.h"
#include "library/demo/demo_library.h"
#include "library/library_service.h"

using vellora::library::LibraryService;

namespace {

// HTTP connections are served on the context's threads without a thread
// each; two keep one search from waiting behind another's file reads.
constexpr int kIoThreads = 2;

constexpr const char* kUsage =
    "usage: vellora-library [--port N] [--bind ADDR] DIR\n"
    "       vellora-library --make-demo DIR\n"
    "\n"
    "Serves the music in DIR to song searches over HTTP (POST /music/so/),\n"
    "or writes a small demo library into DIR.\n"
    "\n"
    "  --port N      TCP port (default 8082; 0 picks a free one)\n"
    "  --bind ADDR   address to listen on (default 0.0.0.0, all interfaces)\n"
    "  --make-demo   write the demo tracks into DIR and exit\n"
    "  --help, --version\n";

int usageError(const std::string& why) {
    std::fprintf(stderr, "vellora-library: %s\nTry 'vellora-library --help'.\n", why.c_str());
    return 2;
}

std::optional<int> parsePort(const std::string& text) {
    int value = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 0 || value > 65535) return std::nullopt;
    return value;
}

void printLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int port = LibraryService::kDefaultPort;
    std::string bind = "0.0.0.0";
    bool makeDemo = false;
    std::optional<std::string> folder;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("vellora-library %s\n", VELLORA_VERSION);
            return 0;
        } else if (arg == "--port") {
            auto value = hasValue ? parsePort(args[++i]) : std::nullopt;
            if (!value) return usageError("--port needs a port number from 0 to 65535");
            port = *value;
        } else if (arg == "--bind") {
            if (!hasValue) return usageError("--bind needs an address");
            bind = args[++i];
        } else if (arg == "--make-demo") {
            makeDemo = true;
        } else if (arg.starts_with("--") || folder) {
            return usageError("unexpected argument '" + arg + "'");
        } else {
            folder = arg;
        }
    }
    if (!folder) return usageError("which music folder?");

    if (makeDemo) {
        vellora::Status written = vellora::library::writeDemoLibrary(*folder);
        if (!written) {
            std::fprintf(stderr, "vellora-library: %s\n", written.error().c_str());
            return 1;
        }
        return 0;
    }

    // Each open connection is a descriptor and the service admits up to
    // 4096 of them: the soft limit (often 1024) is raised to the hard one.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Block the quit signals before any thread starts, so that only sigwait
    // below receives them.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    // Held while starting, so that "listening" is printed before any index line.
    std::mutex output;
    std::unique_lock startLock(output);
    vellora::net::IoThreads io(kIoThreads);
    io.start();
    LibraryService service(io.context());
    service.setNoticeListener([&output](const std::string& notice) {
        std::lock_guard lock(output);
        printLine("notice\t" + notice);
    });
    service.setIndexListener([&output](const LibraryService::IndexReport& report) {
        std::lock_guard lock(output);
        if (report.error.empty()) {
            printLine("indexed\t" + std::to_string(report.songs) + "\t" +
                      std::to_string(report.took.count()));
        } else {
            printLine("index-failed\t" + report.error);
        }
    });
    if (!service.start(*folder, bind, port)) {
        std::fprintf(stderr, "vellora-library: %s\n", service.errorText().c_str());
        return 1;
    }
    printLine("listening\t" + std::to_string(service.port()));
    startLock.unlock();

    int received = 0;
    sigwait(&quitSignals, &received);
    service.stop();
    io.stop();
    return 0;
}
