// Load driver for the music library service. It generates a library of
// tagged and untagged files, then measures:
//   1. the full index of the folder, the heap it holds, and a rescan that
//      finds nothing changed;
//   2. search requests from concurrent keep-alive clients against the
//      service on 127.0.0.1, next to a baseline of 404 requests over the same
//      connections, so that the cost of the search itself shows as a ratio
//      measured in the same run.
// Bounded: a fixed number of requests per client, and each phase stops after
// kPhaseLimit whatever it has done.
//
//   library_load [--files N] [--clients N] [--requests N]
#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/net/io_threads.h"
#include "library/demo/tone_wav.h"
#include "library/library_scanner.h"
#include "library/library_service.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vellora::library::LibraryService;

constexpr auto kPhaseLimit = std::chrono::seconds(60);

struct Options {
    int files = 20000;
    int clients = 10;
    int requests = 2000;  // per client and phase
};

bool parseCount(const char* text, int& out) {
    std::string_view s(text);
    auto [end, problem] = std::from_chars(s.data(), s.data() + s.size(), out);
    return problem == std::errc() && end == s.data() + s.size() && out > 0;
}

const char* const kArtists[] = {"The Lanterns",   "林间乐队", "小雨",       "Zoë Marchand",
                                "Harbour Lights", "北方的风", "Night Owls", "陈晓",
                                "Blue Pines",     "海边的歌"};
const char* const kWords[] = {"Morning", "晨光",  "Tide", "夜空", "River",
                              "星",      "Dance", "心",   "Road", "雨"};

// Every fourth file is untagged and named "Artist - Title.wav", every
// tenth has a lyrics file; 20 files to a folder, each folder with a
// cover.jpg.
void generate(const fs::path& root, int files) {
    for (int i = 0; i < files; ++i) {
        std::string artist = kArtists[i % 10];
        std::string title =
            std::string(kWords[i % 7]) + " " + kWords[(i / 7) % 10] + " " + std::to_string(i);
        fs::path folder = root / ("album-" + std::to_string(i / 20));
        if (i % 20 == 0) {
            fs::create_directories(folder);
            std::ofstream(folder / "cover.jpg") << "\xFF\xD8\xFF\xE0 cover";
        }
        bool tagged = i % 4 != 0;
        fs::path file = folder / (tagged ? "track-" + std::to_string(i) + ".wav"
                                         : artist + " - " + title + ".wav");
        vellora::library::Tone tone{0.01, {440.0}, tagged ? title : "", tagged ? artist : ""};
        if (vellora::Status written = vellora::library::writeToneWav(file, tone); !written) {
            std::fprintf(stderr, "library_load: %s\n", written.error().c_str());
            std::exit(1);
        }
        if (i % 10 == 0) {
            std::ofstream(fs::path(file).replace_extension(".lrc"))
                << "[00:00.00]" << title << "\n[00:05.00]" << artist << "\n";
        }
    }
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PhaseResult {
    std::vector<double> latencies;  // milliseconds, sorted
    double seconds = 0;
    int failures = 0;
};

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
    return sorted[i];
}

// Runs `clients` threads, each sending `requests` requests made by `send`
// over its own keep-alive connection.
template <typename Send>
PhaseResult runPhase(int port, const Options& options, Send send) {
    std::vector<std::vector<double>> perClient(static_cast<size_t>(options.clients));
    std::atomic<int> failures = 0;
    auto deadline = Clock::now() + kPhaseLimit;
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < options.clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);  // as libcurl, which the song search uses, does
            auto& latencies = perClient[static_cast<size_t>(c)];
            for (int r = 0; r < options.requests && Clock::now() < deadline; ++r) {
                auto sent = Clock::now();
                if (!send(client, c * options.requests + r)) ++failures;
                latencies.push_back(millisecondsSince(sent));
            }
        });
    }
    for (auto& t : threads) t.join();
    PhaseResult result;
    result.seconds = millisecondsSince(started) / 1000.0;
    for (auto& l : perClient) result.latencies.insert(result.latencies.end(), l.begin(), l.end());
    std::sort(result.latencies.begin(), result.latencies.end());
    result.failures = failures;
    return result;
}

void report(const char* name, const PhaseResult& r) {
    std::printf(
        "%-8s %6zu requests in %5.2f s: %7.0f req/s  p50 %6.3f ms  p99 %6.3f ms  "
        "max %6.3f ms  failures %d\n",
        name, r.latencies.size(), r.seconds, static_cast<double>(r.latencies.size()) / r.seconds,
        percentile(r.latencies, 50), percentile(r.latencies, 99),
        r.latencies.empty() ? 0 : r.latencies.back(), r.failures);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        int* target = arg == "--files"      ? &options.files
                      : arg == "--clients"  ? &options.clients
                      : arg == "--requests" ? &options.requests
                                            : nullptr;
        if (!target || i + 1 >= argc || !parseCount(argv[++i], *target)) {
            std::fprintf(stderr, "usage: library_load [--files N] [--clients N] [--requests N]\n");
            return 2;
        }
    }

    char pattern[] = "/tmp/vellora-library-load-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fs::path root = pattern;
    std::printf("generating %d files in %s\n", options.files, root.c_str());
    generate(root, options.files);

    // 1. Indexing. The heap in use before and after the last index is
    // built, with the one before it dropped first: what the index holds.
    std::shared_ptr<const vellora::library::SongIndex> index;
    size_t heapBefore = 0;
    for (int run = 1; run <= 3; ++run) {
        index.reset();
        heapBefore = mallinfo2().uordblks;
        auto started = Clock::now();
        index = vellora::library::scanLibrary(root, nullptr, {}).index;
        std::printf("full index %d: %zu songs in %.0f ms\n", run, index ? index->songs().size() : 0,
                    millisecondsSince(started));
    }
    if (!index) return 1;
    size_t heapAfter = mallinfo2().uordblks;
    std::printf(
        "index heap: %.1f MiB, %.0f bytes a song\n",
        static_cast<double>(heapAfter - heapBefore) / (1 << 20),
        static_cast<double>(heapAfter - heapBefore) / static_cast<double>(index->songs().size()));
    auto started = Clock::now();
    auto same = vellora::library::scanLibrary(root, index, {}).index;
    std::printf("rescan, nothing changed: %.0f ms (index kept: %s)\n", millisecondsSince(started),
                same == index ? "yes" : "no");

    // 2. Searching.
    vellora::net::IoThreads io(2);  // as vellora-library runs it
    io.start();
    LibraryService service(io.context());
    std::atomic<bool> indexed = false;
    service.setIndexListener([&](const LibraryService::IndexReport&) { indexed = true; });
    if (!service.start(root, "127.0.0.1", 0)) {
        std::fprintf(stderr, "library_load: %s\n", service.errorText().c_str());
        return 1;
    }
    while (!indexed) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Inputs as the search encodes them: words in either script, an artist,
    // the whole library on several pages, and a miss.
    const std::vector<std::string> inputs = {
        "morning",  "%E6%99%A8%E5%85%89", "tide", "%E5%B0%8F%E9%9B%A8", "river%20road", "",
        "lanterns", "zzz-no-such-song"};
    std::printf("%d clients, %d requests each, on %zu songs\n", options.clients, options.requests,
                index->songs().size());
    PhaseResult baseline = runPhase(service.port(), options, [](httplib::Client& client, int) {
        auto result = client.Get("/music/song/0000000000000000.wav");
        return result && result->status == 404;
    });
    PhaseResult search = runPhase(service.port(), options, [&](httplib::Client& client, int n) {
        std::string body = "input=" + inputs[static_cast<size_t>(n) % inputs.size()] +
                           "&filter=name&type=qq&page=" + std::to_string(1 + n % 3);
        auto result =
            client.Post("/music/so/", body, "application/x-www-form-urlencoded; charset=UTF-8");
        return result && result->status == 200;
    });
    report("404", baseline);
    report("search", search);
    std::printf("search/404 ratio: p50 %.1f  p99 %.1f\n",
                percentile(search.latencies, 50) / percentile(baseline.latencies, 50),
                percentile(search.latencies, 99) / percentile(baseline.latencies, 99));

    service.stop();
    io.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return search.failures == 0 && baseline.failures == 0 ? 0 : 1;
}
