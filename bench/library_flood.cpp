// Load driver for the library service under a flood of idle and slow
// connections, as a hostile guest on the LAN would send. It starts the given
// vellora-library on 127.0.0.1 with a music folder, then:
//   1. measures searches (POST /music/so/, a new connection each, as the
//      song search makes them) for a few seconds with no flood: the baseline;
//   2. opens IDLE sockets that send nothing and SLOW sockets that send one
//      header line every 3 s ("slowloris"), reopening any that the service
//      closes so that the flood stays at full strength, and meanwhile
//      measures searches again and fetches a song whole every 2 s.
// The flood's sources are spread over 127.0.0.0/8 (each socket bound to its
// own 127.1.x.y), so that a per-address limit does not refuse them and the
// figures measure the service, not its refusals.
// Bounded: a fixed number of sockets and a fixed time; it stops by itself.
//
//   library_flood VELLORA-LIBRARY MUSIC-DIR [--idle N] [--slow N] [--seconds S]
//
// Make a folder with: vellora-library --make-demo DIR
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kBaseline = 5s;
constexpr auto kSlowLineEvery = 3s;
constexpr auto kSongEvery = 2s;
// A search or song that takes longer than this counts as failed.
constexpr auto kRequestLimit = 10s;

struct Options {
    std::string program, folder;
    int idle = 1000;
    int slow = 100;
    int seconds = 40;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1))];
}

// vellora-library as a child, its stdout read through a pipe.
class Library {
  public:
    explicit Library(const Options& options) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::execl(options.program.c_str(), options.program.c_str(), "--port", "0", "--bind",
                    "127.0.0.1", options.folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~Library() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // The next line that starts with `prefix`, within `limit`.
    std::optional<std::string> waitFor(const std::string& prefix, std::chrono::seconds limit) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            size_t end;
            while ((end = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.starts_with(prefix)) return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[4096];
            ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The flood: sockets that hold connections open, each reopened when the
// service closes it. Runs on its own thread until stopped.
class Flood {
  public:
    Flood(int port, int idle, int slow) : port_(port) {
        for (int i = 0; i < idle + slow; ++i) sockets_.push_back({-1, i >= idle, i});
    }
    ~Flood() {
        for (Socket& s : sockets_) {
            if (s.fd >= 0) ::close(s.fd);
        }
    }

    void run(const std::atomic<bool>& stop) {
        for (Socket& s : sockets_) open(s);
        auto nextLine = Clock::now() + kSlowLineEvery;
        std::vector<pollfd> polled(sockets_.size());
        while (!stop) {
            for (size_t i = 0; i < sockets_.size(); ++i) {
                polled[i] = {sockets_[i].fd, POLLIN, 0};
            }
            if (::poll(polled.data(), polled.size(), 100) > 0) {
                for (size_t i = 0; i < sockets_.size(); ++i) {
                    if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    char drop[4096];
                    ssize_t got = ::recv(sockets_[i].fd, drop, sizeof drop, MSG_DONTWAIT);
                    if (got > 0) continue;  // a reply (an error page): read and go on
                    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                    ::close(sockets_[i].fd);
                    ++closedByService_;
                    open(sockets_[i]);
                }
            }
            if (Clock::now() >= nextLine) {
                nextLine += kSlowLineEvery;
                for (Socket& s : sockets_) {
                    if (s.slow) send(s, "X-Slow-" + std::to_string(s.lines++) + ": 1\r\n");
                }
            }
        }
    }

    int closedByService() const { return closedByService_; }

  private:
    struct Socket {
        int fd;
        bool slow;
        int index;
        int lines = 0;
    };

    void open(Socket& s) {
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        s.lines = 0;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // 127.1.x.y, one address per socket.
        uint32_t host = (127u << 24) | (1u << 16) | static_cast<uint32_t>(s.index + 1);
        local.sin_addr.s_addr = htonl(host);
        ::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port_));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
        if (s.slow) {
            // Sent once the connection is up; a send before fails and the
            // next line goes instead.
            pending_.push_back(&s);
        }
        flushPending();
    }

    void flushPending() {
        std::vector<Socket*> still;
        for (Socket* s : pending_) {
            if (!send(*s, "POST /music/so/ HTTP/1.1\r\nHost: flood\r\n")) still.push_back(s);
        }
        pending_ = std::move(still);
    }

    static bool send(Socket& s, const std::string& text) {
        return ::send(s.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               static_cast<ssize_t>(text.size());
    }

    int port_;
    std::vector<Socket> sockets_;
    std::vector<Socket*> pending_;
    int closedByService_ = 0;
};

struct Searches {
    std::vector<double> latencies;  // ms, answered ones
    int failures = 0;
};

// Searches back to back (a new connection each) until `until`.
Searches measureSearches(int port, Clock::time_point until) {
    const char* inputs[] = {"", "tide", "%E6%99%A8%E5%85%89", "zzz"};
    Searches result;
    for (int n = 0; Clock::now() < until; ++n) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(kRequestLimit);
        client.set_read_timeout(kRequestLimit);
        client.set_tcp_nodelay(true);
        std::string body = std::string("input=") + inputs[n % 4] + "&filter=name&type=qq&page=1";
        auto sent = Clock::now();
        auto reply = client.Post("/music/so/", body, "application/x-www-form-urlencoded");
        if (reply && reply->status == 200) {
            result.latencies.push_back(msSince(sent));
        } else {
            ++result.failures;
        }
        std::this_thread::sleep_for(20ms);
    }
    return result;
}

void report(const char* name, const Searches& s) {
    std::printf(
        "%-22s %5zu searches  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms  failed %d\n", name,
        s.latencies.size(), percentile(s.latencies, 50), percentile(s.latencies, 99),
        s.latencies.empty() ? 0.0 : *std::max_element(s.latencies.begin(), s.latencies.end()),
        s.failures);
}

bool parseCount(const char* text, int& out) {
    std::string_view s(text);
    auto [end, problem] = std::from_chars(s.data(), s.data() + s.size(), out);
    return problem == std::errc() && end == s.data() + s.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        int* target = arg == "--idle"      ? &options.idle
                      : arg == "--slow"    ? &options.slow
                      : arg == "--seconds" ? &options.seconds
                                           : nullptr;
        if (target) {
            if (i + 1 >= argc || !parseCount(argv[++i], *target)) positional.clear();
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2 || options.idle + options.slow > 60000 || options.seconds > 600) {
        std::fprintf(stderr,
                     "usage: library_flood VELLORA-LIBRARY MUSIC-DIR [--idle N] [--slow N] "
                     "[--seconds S]\n");
        return 2;
    }
    options.program = positional[0];
    options.folder = positional[1];
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    ::signal(SIGPIPE, SIG_IGN);

    Library library(options);
    auto listening = library.waitFor("listening\t", 10s);
    if (!listening || !library.waitFor("indexed\t", 30s)) {
        std::fprintf(stderr, "library_flood: the library did not start and index\n");
        return 1;
    }
    int port = std::stoi(listening->substr(listening->find('\t') + 1));

    // The song to fetch: the first of a search for everything.
    std::string songPath;
    size_t songSize = 0;
    {
        httplib::Client client("127.0.0.1", port);
        auto reply =
            client.Post("/music/so/", "input=&page=1", "application/x-www-form-urlencoded");
        std::smatch url;
        std::string body = reply ? reply->body : "";
        if (!std::regex_search(body, url,
                               std::regex(R"re("url":"http:\\/\\/[^\\]*(\\/[^"]*)")re"))) {
            std::fprintf(stderr, "library_flood: no song in the library\n");
            return 1;
        }
        songPath = std::regex_replace(url[1].str(), std::regex(R"(\\/)"), "/");
        auto whole = client.Get(songPath);
        if (!whole || whole->status != 200) return 1;
        songSize = whole->body.size();
    }
    std::printf("library on port %d; song %s (%zu bytes); flood: %d idle + %d slow sockets\n", port,
                songPath.c_str(), songSize, options.idle, options.slow);

    Searches baseline = measureSearches(port, Clock::now() + kBaseline);

    std::atomic<bool> stop = false;
    Flood flood(port, options.idle, options.slow);
    std::thread flooding([&] { flood.run(stop); });
    std::this_thread::sleep_for(2s);  // let the flood connect

    auto until = Clock::now() + std::chrono::seconds(options.seconds);
    int songs = 0, songFailures = 0;
    std::vector<double> songTimes;
    std::thread fetching([&] {
        while (Clock::now() < until) {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(kRequestLimit);
            client.set_read_timeout(kRequestLimit);
            auto sent = Clock::now();
            auto reply = client.Get(songPath);
            ++songs;
            if (reply && reply->status == 200 && reply->body.size() == songSize) {
                songTimes.push_back(msSince(sent));
            } else {
                ++songFailures;
            }
            std::this_thread::sleep_for(kSongEvery);
        }
    });
    Searches flooded = measureSearches(port, until);
    fetching.join();
    stop = true;
    flooding.join();

    report("searches, no flood", baseline);
    report("searches, flooded", flooded);
    std::printf("flooded/no-flood ratio: p50 %.1f  p99 %.1f\n",
                percentile(flooded.latencies, 50) / percentile(baseline.latencies, 50),
                percentile(flooded.latencies, 99) / percentile(baseline.latencies, 99));
    std::printf("songs fetched whole: %d of %d  (p50 %.2f ms, max %.2f ms)\n", songs - songFailures,
                songs, percentile(songTimes, 50),
                songTimes.empty() ? 0.0 : *std::max_element(songTimes.begin(), songTimes.end()));
    std::printf("flood sockets closed by the service (and reopened): %d\n",
                flood.closedByService());
    return flooded.failures == 0 && songFailures == 0 ? 0 : 1;
}
