#include "library/library_service.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/base/unique_fd.h"
#include "library/audio_formats.h"
#include "library/byte_ranges.h"
#include "library/lyrics_file.h"
#include "library/search_form.h"
#include "library/search_reply.h"

namespace vellora::library {
namespace {

// Threads that answer requests. A keep-alive connection holds one for a
// few seconds and a song transfer for as long as the player reads, so there
// are more than the default eight.
constexpr size_t kWorkerThreads = 32;
// A search form is a few hundred bytes; anything far larger is refused (413).
constexpr size_t kLargestRequestBody = 64 * 1024;
// How long a request that arrives before the first index waits for it.
constexpr std::chrono::seconds kFirstIndexWait{30};
constexpr size_t kTransferChunk = 64 * 1024;

// The search reply must not be compressed: the song search sends
// "Accept-Encoding: gzip, deflate" but reads the body as it comes. The HTTP
// library compresses only exactly "application/json" among JSON types, so
// the charset parameter also keeps it plain.
constexpr const char* kReplyType = "application/json; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
}

// The host and port the client reached the service on: the Host header when
// it is a plausible "name[:port]", else the address the connection came in on.
std::string replyHost(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    bool plausible = !host.empty() && host.size() <= 255;
    for (char c : host) plausible = plausible && isHostCharacter(c);
    if (plausible) return host;
    bool ipv6 = request.local_addr.find(':') != std::string::npos;
    return (ipv6 ? "[" + request.local_addr + "]" : request.local_addr) + ":" +
           std::to_string(request.local_port);
}

// The ranges the HTTP library parsed from the Range header, to be settled
// before it applies them (see byte_ranges.h). The library hands handlers a
// const view of a request object that it owns non-const, so changing it
// through this reference is sound.
ByteRanges& rangesOf(const httplib::Request& request) {
    return const_cast<httplib::Request&>(request).ranges;
}

void answerText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", kTextType);
}

}  // namespace

LibraryService::LibraryService() = default;

LibraryService::~LibraryService() {
    stop();
}

bool LibraryService::start(const std::filesystem::path& folder, const std::string& bindAddress,
                           int port) {
    if (http_) {
        error_ = "the library service is started already";
        return false;
    }
    std::error_code folderError;
    if (!std::filesystem::is_directory(folder, folderError)) {
        error_ = "not a folder: " + folder.string();
        return false;
    }
    folder_ = folder;

    auto http = std::make_unique<httplib::Server>();
    http->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    http->set_payload_max_length(kLargestRequestBody);
    // Replies are small and written in pieces (headers, then body); without
    // this, Nagle's algorithm holds the body back for the client's delayed
    // acknowledgement, some 40 ms per request.
    http->set_tcp_nodelay(true);
    // The default of 5 requests per connection makes a client that pages
    // through results, or a player seeking, reconnect every fifth request.
    http->set_keep_alive_max_count(1000);
    // The library's default sets SO_REUSEPORT, which would let a second
    // service start on a port in use and share its connections; only
    // SO_REUSEADDR, so that a restart can bind while old connections linger.
    auto listeningSocket = std::make_shared<int>(-1);
    http->set_socket_options([listeningSocket](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listeningSocket = socket;
    });
    http->Post("/music/so/", [this](const httplib::Request& request, httplib::Response& response) {
        answerSearch(request, response);
    });
    // The identifier is matched by its exact form, so no request path can
    // name anything but an indexed song.
    http->Get(std::string(kSongPathPrefix) + "([0-9a-f]{16})\\.([0-9a-z]{1,8})",
              [this](const httplib::Request& request, httplib::Response& response) {
                  answerSong(request, response);
              });
    http->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            response.set_content(std::to_string(response.status) + "\n", kTextType);
        }
    });

    errno = 0;
    int bound = port == 0 ? http->bind_to_any_port(bindAddress)
                          : (http->bind_to_port(bindAddress, port) ? port : -1);
    if (bound < 0) {
        error_ = "cannot listen on " + bindAddress + " port " + std::to_string(port);
        if (errno != 0) error_ += std::string(": ") + std::strerror(errno);
        return false;
    }
    // The HTTP library listens with a backlog of 5, so a few searches that
    // connect at once overflow it and wait a second for a SYN retry; on
    // Linux, listening again only raises the backlog.
    ::listen(*listeningSocket, SOMAXCONN);
    port_ = bound;
    http_ = std::move(http);
    stopping_ = false;
    auto listenEnded = std::make_shared<std::atomic<bool>>(false);
    listenThread_ = std::thread([this, listenEnded] {
        http_->listen_after_bind();
        *listenEnded = true;
    });
    // stop() only ends a listener that runs already, so wait until it does
    // (or has ended already, having failed).
    while (!http_->is_running() && !*listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rescanThread_ = std::jthread([this](std::stop_token stop) { rescanLoop(stop); });
    return true;
}

void LibraryService::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    indexReady_.notify_all();
    if (rescanThread_.joinable()) {
        rescanThread_.request_stop();
        rescanThread_.join();
    }
    if (http_) http_->stop();
    if (listenThread_.joinable()) listenThread_.join();
}

void LibraryService::rescanLoop(std::stop_token stop) {
    std::shared_ptr<const SongIndex> current;
    while (!stop.stop_requested()) {
        auto started = std::chrono::steady_clock::now();
        ScanResult scan = scanner_(folder_, current, stop);
        if (stop.stop_requested()) break;
        IndexReport report;
        report.took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        report.error = std::move(scan.error);
        bool changed = scan.index && scan.index != current;
        if (changed) {
            current = std::move(scan.index);
            {
                std::lock_guard lock(mutex_);
                index_ = current;
            }
            indexReady_.notify_all();
        }
        report.songs = current ? current->songs().size() : 0;
        if (listener_ && (changed || !report.error.empty())) listener_(report);

        std::unique_lock lock(mutex_);
        rescanWake_.wait_for(lock, stop, rescanInterval_, [] { return false; });
    }
}

std::shared_ptr<const SongIndex> LibraryService::waitForIndex() {
    std::unique_lock lock(mutex_);
    indexReady_.wait_for(lock, kFirstIndexWait, [this] { return index_ || stopping_; });
    return index_;
}

void LibraryService::answerSearch(const httplib::Request& request, httplib::Response& response) {
    rangesOf(request).clear();  // a search reply is always sent whole
    Result<SearchForm> form = parseSearchForm(request.body);
    if (!form) return answerText(response, 400, "malformed search form: " + form.error());
    std::shared_ptr<const SongIndex> index = waitForIndex();
    if (!index) return answerText(response, 503, "the music library is not indexed yet");

    SongIndex::Page page = index->search(form->input, form->page);
    std::string host = replyHost(request);
    std::vector<ReplySong> songs;
    songs.reserve(page.size());
    for (const Song* song : page) {
        ReplySong& reply = songs.emplace_back();
        reply.title = song->title;
        reply.author = song->artist;
        if (!song->lyricsFile.empty()) reply.lyrics = readLyricsFile(song->lyricsFile);
        reply.url = songAddress(host, *song);
    }
    response.set_content(writeSearchReply(songs, form->page), kReplyType);
}

void LibraryService::answerSong(const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<const SongIndex> index = waitForIndex();
    const Song* song = index ? index->find(request.matches[1].str()) : nullptr;
    if (!song || song->extension != request.matches[2].str()) {
        return answerText(response, 404, "no such song");
    }
    UniqueFd file(::open(song->file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return answerText(response, 404, "the song's file is gone");
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    response.set_header("Accept-Ranges", "bytes");
    if (settleRanges(rangesOf(request), size) == RangeOutcome::Unsatisfiable) {
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return answerText(response, 416, "range not satisfiable");
    }
    std::string contentType(audioContentType(song->extension));
    if (size == 0) return response.set_content("", contentType);

    auto shared = std::make_shared<UniqueFd>(std::move(file));
    response.set_content_provider(
        size, contentType, [this, shared](size_t offset, size_t length, httplib::DataSink& sink) {
            if (stopping_) return false;
            std::array<char, kTransferChunk> buffer;
            ssize_t got = ::pread(shared->get(), buffer.data(), std::min(length, buffer.size()),
                                  static_cast<off_t>(offset));
            // A file cut short meanwhile ends the transfer rather than
            // sending fewer bytes than announced.
            if (got <= 0) return false;
            return sink.write(buffer.data(), static_cast<size_t>(got));
        });
}

}  // namespace vellora::library
