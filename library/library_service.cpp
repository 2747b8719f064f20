/*
 * Serves the music library over HTTP. answer routes each request to the page handler, the search,
 * a song file or a cover, while a rescan thread keeps the shared SongIndex current. index_,
 * waiters_ and stopping_ are shared under mutex_ between the rescan thread, the HTTP handlers and
 * stop. A request arriving before the first index is parked through whenIndexed and woken when an
 * index is published or the service stops. stop, which the destructor also runs, first wakes the
 * parked requests, then ends the rescan thread, then stops the HTTP server.
 */
#include "library/library_service.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "common/base/unique_fd.h"
#include "library/audio_formats.h"
#include "library/byte_ranges.h"
#include "library/cover_art.h"
#include "library/folder_watcher.h"
#include "library/http_server.h"
#include "library/lyrics_file.h"
#include "library/search_form.h"
#include "library/search_reply.h"

namespace vellora::library {
namespace {

// The search reply goes out as it is, never compressed: the song search
// sends "Accept-Encoding: gzip, deflate" but reads the body as it comes.
constexpr const char* kReplyType = "application/json; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";

constexpr std::string_view kSearchPath = "/music/so/";
constexpr size_t kSongIdLength = 16;
constexpr size_t kLongestExtension = 8;

// Covers a DNS name, an IPv4 address, and a bracketed IPv6 address, each with an optional ":port".
bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
}

// The host and port the client reached the service on: the Host header when
// it is a plausible "name[:port]", else the address the connection came in on.
std::string replyHost(const HttpRequest& request) {
    // Host "music.local:8080" is returned as it is. A Host with a slash or space instead falls
    // back to the local address, e.g. "[::1]:8080" for IPv6 local address ::1 and port 8080.
    std::string_view host = request.host;
    bool plausible = !host.empty() && host.size() <= 255;
    for (char c : host) plausible = plausible && isHostCharacter(c);
    if (plausible) return std::string(host);
    bool ipv6 = request.localAddress.find(':') != std::string::npos;
    return (ipv6 ? "[" + request.localAddress + "]" : request.localAddress) + ":" +
           std::to_string(request.localPort);
}

// The body gets a trailing newline, e.g. "404\n".
HttpReply textReply(unsigned status, const std::string& text) {
    HttpReply reply;
    reply.status = status;
    reply.contentType = kTextType;
    reply.body = text + "\n";
    return reply;
}

// The identifier and extension of a song or cover path, matched by their
// exact form ("<prefix><16 lowercase hex digits>.<1 to 8 of [0-9a-z]>"), so
// that no request path can name anything but an indexed song or its cover.
struct SongPath {
    std::string_view id;
    std::string_view extension;
};

std::optional<SongPath> songPathOf(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) return std::nullopt;
    path.remove_prefix(prefix.size());
    // Needs at least 16 id characters, a dot, and one extension character. "0123456789abcdef.mp3"
    // passes; "0123456789ABCDEF.mp3" fails on its upper-case digits.
    if (path.size() < kSongIdLength + 2 || path[kSongIdLength] != '.') return std::nullopt;
    SongPath song{path.substr(0, kSongIdLength), path.substr(kSongIdLength + 1)};
    for (char c : song.id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    // The size check above already guarantees at least one extension character, so the extension
    // is 1 to 8 long.
    if (song.extension.size() > kLongestExtension) return std::nullopt;
    for (char c : song.extension) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    }
    return song;
}

}  // namespace

LibraryService::LibraryService(boost::asio::io_context& io) : io_(io) {}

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
    // An empty folder is allowed: it serves an empty index with no rescan thread. A folder whose
    // status cannot be read is rejected like a non-folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, folderError)) {
        error_ = "not a folder: " + folder.string();
        return false;
    }
    folder_ = folder;

    // The server is stored only after listen succeeds, so a failed start leaves http_ null and the
    // check above lets start run again.
    auto http = std::make_unique<HttpServer>(io_);
    // The lambdas capture this, so the server they are handed to must be stopped before the
    // service goes, which stop does.
    HttpHandler handler{
        [this](const HttpRequest& request, bool mustAnswer) { return answer(request, mustAnswer); },
        [this](std::function<void()> wake) { whenIndexed(std::move(wake)); }};
    Result<int> bound = http->listen(bindAddress, port, std::move(handler), limits_, notices_);
    if (!bound) {
        error_ = bound.error();
        return false;
    }
    port_ = *bound;
    http_ = std::move(http);
    if (folder.empty()) {
        std::lock_guard lock(mutex_);
        // The empty index is published at once, so whenIndexed never parks a request in this mode.
        index_ = std::make_shared<const SongIndex>(std::vector<Song>{});
    } else {
        rescanThread_ = std::jthread([this](std::stop_token stop) { rescanLoop(stop); });
    }
    return true;
}

void LibraryService::stop() {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        // With stopping_ set under the lock, any later whenIndexed call wakes its caller
        // immediately instead of parking it.
        stopping_ = true;
        waiters.swap(waiters_);
    }
    // Parked requests hold their connections until woken, so they are woken
    // before the HTTP side waits for its connections to end.
    for (auto& wake : waiters) wake();
    waiters.clear();
    if (rescanThread_.joinable()) {
        // The stop request also ends the condition wait and the watcher wait in rescanLoop, since
        // both are given this thread's stop token.
        rescanThread_.request_stop();
        rescanThread_.join();
    }
    if (http_) http_->stop();
}

void LibraryService::rescanLoop(std::stop_token stop) {
    // Watching starts before the first scan, so that no change made during
    // it goes unnoticed.
    std::unique_ptr<FolderWatcher> watcher;
    // Without a watcher, the loop falls back to timed rescans and tells the notice sink why.
    if (Result<std::unique_ptr<FolderWatcher>> opened = FolderWatcher::open(folder_)) {
        watcher = std::move(*opened);
    } else {
        noticeSlowRescan(opened.error());
    }
    // current starts null, so the first scan reads the tags of every file.
    std::shared_ptr<const SongIndex> current;
    while (!stop.stop_requested()) {
        auto started = std::chrono::steady_clock::now();
        ScanResult scan = scanner_(folder_, current, stop);
        // The result of a stopped scan is dropped without a report.
        if (stop.stop_requested()) break;
        IndexReport report;
        report.took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        report.error = std::move(scan.error);
        // A null index (a failed scan) or the same pointer (nothing changed) leaves current and
        // index_ as they are.
        bool changed = scan.index && scan.index != current;
        if (changed) {
            current = std::move(scan.index);
            std::vector<std::function<void()>> waiters;
            {
                std::lock_guard lock(mutex_);
                index_ = current;
                // Parking only happens while index_ is null, so after the first publish this list
                // stays empty.
                waiters.swap(waiters_);
            }
            for (auto& wake : waiters) wake();
        }
        report.songs = current ? current->songs().size() : 0;
        // A listener hears only of a new index or an error, never of an unchanged rescan.
        if (listener_ && (changed || !report.error.empty())) listener_(report);

        // A failed scan is tried again soon: the change that broke it may
        // have been its last event.
        if (watcher && report.error.empty()) {
            Result<FolderWatcher::Wait> waited = watcher->waitForChange(stop);
            // Any change event starts a new scan at once; a watcher error drops the watcher for
            // good.
            if (waited) continue;
            watcher.reset();
            noticeSlowRescan(waited.error());
        }
        std::unique_lock lock(mutex_);
        // The predicate is always false, so the wait ends only at the timeout or on a stop
        // request. The timeout is kRetryAfterFailure after a failed scan while a watcher exists,
        // otherwise rescanInterval_.
        rescanWake_.wait_for(lock, stop, watcher ? kRetryAfterFailure : rescanInterval_,
                             [] { return false; });
    }
}

void LibraryService::noticeSlowRescan(const std::string& reason) {
    if (!notices_) return;
    // An interval of 10 minutes reads "10 min"; one of 30 seconds rounds to 0 minutes and reads
    // "30000 ms".
    auto minutes = std::chrono::duration_cast<std::chrono::minutes>(rescanInterval_).count();
    notices_("cannot watch " + folder_.string() + " for changes (" + reason +
             "): rescanning it every " +
             (minutes > 0 ? std::to_string(minutes) + " min"
                          : std::to_string(rescanInterval_.count()) + " ms") +
             " instead");
}

std::shared_ptr<const SongIndex> LibraryService::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

void LibraryService::whenIndexed(std::function<void()> wake) {
    {
        std::lock_guard lock(mutex_);
        // A request is parked only while there is no index and the service is not stopping.
        // Otherwise it is woken at once, outside the lock.
        if (!index_ && !stopping_) {
            waiters_.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

std::optional<HttpReply> LibraryService::answer(const HttpRequest& request, bool mustAnswer) {
    // The query is cut off first, so "/music/so/?x=1" routes as "/music/so/".
    std::string_view path = request.target.substr(0, request.target.find('?'));
    bool search = request.method == "POST" && path == kSearchPath;
    bool get = request.method == "GET" || request.method == "HEAD";
    bool song = get && songPathOf(path, kSongPathPrefix);
    bool cover = get && songPathOf(path, kCoverPathPrefix);
    // Paths outside /music/ go to the page handler when one is set; without one, they fall through
    // to the 404 below.
    if (!path.starts_with("/music/") && pageHandler_.answer) {
        return pageHandler_.answer(request, mustAnswer);
    }
    if (!search && !song && !cover) return textReply(404, "404");
    // A malformed form is told at once, index or not.
    std::optional<SearchForm> form;
    // The form is parsed before the index is looked at, so a malformed search gets 400 even before
    // the first scan.
    if (search) {
        Result<SearchForm> parsed = parseSearchForm(request.body);
        if (!parsed) return textReply(400, "malformed search form: " + parsed.error());
        form = std::move(*parsed);
    }
    std::shared_ptr<const SongIndex> index;
    {
        std::lock_guard lock(mutex_);
        index = index_;
    }
    // With no index, an answer that may wait returns nullopt, which parks the request. An answer
    // that must be given now is 503 for a search and 404 for a song or cover.
    if (!index) {
        if (!mustAnswer) return std::nullopt;
        return search ? textReply(503, "the music library is not indexed yet")
                      : textReply(404, "no such song");
    }
    if (cover) return answerCover(request, *index);
    return search ? answerSearch(request, *form, *index) : answerSong(request, *index);
}

HttpReply LibraryService::answerSearch(const HttpRequest& request, const SearchForm& form,
                                       const SongIndex& index) const {
    SongIndex::Page page = index.search(form.input, form.page);
    // Song and cover addresses use the host the client reached, so they point back to this service
    // as the client sees it.
    std::string host = replyHost(request);
    std::vector<ReplySong> songs;
    songs.reserve(page.size());
    for (const Song* song : page) {
        ReplySong& reply = songs.emplace_back();
        reply.title = song->title;
        reply.author = song->artist;
        // The lyrics file is read from disk anew for each song on the page.
        if (!song->lyricsFile.empty()) reply.lyrics = readLyricsFile(song->lyricsFile);
        reply.url = songAddress(host, *song);
        reply.pic = coverAddress(host, *song);
        reply.durationMs = song->durationMs;
    }
    HttpReply reply;
    reply.contentType = kReplyType;
    reply.body = writeSearchReply(songs, form.page);
    return reply;
}

HttpReply LibraryService::answerSong(const HttpRequest& request, const SongIndex& index) const {
    std::optional<SongPath> path =
        songPathOf(request.target.substr(0, request.target.find('?')), kSongPathPrefix);
    const Song* song = path ? index.find(std::string(path->id)) : nullptr;
    // Both the id and the extension must match the indexed song, so a song's id under another
    // extension is a 404.
    if (!song || song->extension != path->extension) return textReply(404, "no such song");
    // The file is reopened for each request, and its current size comes from fstat rather than
    // from the index.
    UniqueFd file(::open(song->file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return textReply(404, "the song's file is gone");
    }
    const auto size = static_cast<uint64_t>(status.st_size);

    HttpReply reply;
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    uint64_t first = 0;
    uint64_t length = size;
    // Only a single range is served as a part; a header that cannot be
    // parsed, or asks for several ranges, gets the whole file.
    std::optional<ByteRanges> ranges =
        request.range.empty() ? std::nullopt : parseByteRanges(request.range);
    if (ranges) {
        RangeOutcome outcome = settleRanges(*ranges, size);
        if (outcome == RangeOutcome::Unsatisfiable) {
            HttpReply refused = textReply(416, "range not satisfiable");
            refused.headers = std::move(reply.headers);
            refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return refused;
        }
        // A single part from 100 to 199 of a 1000-byte file gives first 100, length 100, status
        // 206 and "bytes 100-199/1000". Several parts fall through to the whole file with status
        // 200.
        if (outcome == RangeOutcome::Parts && ranges->size() == 1) {
            auto [from, to] = ranges->front();
            first = static_cast<uint64_t>(from);
            length = static_cast<uint64_t>(to - from + 1);
            reply.status = 206;
            reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                            std::to_string(to) + "/" +
                                                            std::to_string(size));
        }
    }
    reply.contentType = std::string(audioContentType(song->extension));
    reply.file = HttpReply::FilePart{std::move(file), first, length};
    return reply;
}

HttpReply LibraryService::answerCover(const HttpRequest& request, const SongIndex& index) const {
    std::optional<SongPath> path =
        songPathOf(request.target.substr(0, request.target.find('?')), kCoverPathPrefix);
    const Song* song = path ? index.find(std::string(path->id)) : nullptr;
    // coverExtension decides which extension the cover address must carry, so a mismatch is
    // treated as no cover.
    if (!song || coverExtension(*song) != path->extension) return textReply(404, "no such cover");
    HttpReply reply;
    reply.contentType = std::string(imageContentType(path->extension));
    // An embedded picture takes precedence; otherwise the folder picture is served.
    if (!song->embeddedCover.empty()) {
        // Read from the tags again: a picture is small, and keeping every
        // one in memory would cost far more than the index itself.
        std::optional<CoverPicture> picture = readEmbeddedCover(song->file);
        // The tags are reread, so a picture that was removed or changed type since the scan is
        // answered with 404 rather than served under the wrong type.
        if (!picture || picture->extension != path->extension) {
            return textReply(404, "the cover is gone");
        }
        reply.body = std::move(picture->bytes);
        return reply;
    }
    UniqueFd file(::open(song->folderCover->c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return textReply(404, "the cover is gone");
    }
    // The whole cover file is sent; covers get no range handling.
    reply.file = HttpReply::FilePart{std::move(file), 0, static_cast<uint64_t>(status.st_size)};
    return reply;
}

}  // namespace vellora::library
