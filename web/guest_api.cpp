/*
 * Routes each HTTP request from the guest page. Page assets get cache and security headers and
 * hand out a guest cookie when the request has no valid one; the /api paths read the state, search
 * the song index, open an event stream, append a request, or skip or remove a row for the
 * operator. The queue, index source, hub and feed come in at construction and are shared with the
 * rest of the server. Skip and remove need the operator key and change the queue on the main
 * thread, answering later through a Respond callback; every error is a JSON body with an HTTP
 * status.
 */
#include "web/guest_api.h"

#include "common/text/gbk_codec.h"
#include "web/api_requests.h"
#include "web/display_name.h"
#include "web/guest_cookie.h"
#include "web/operator_key.h"
#include "web/page_assets.h"
#include "web/page_json.h"
#include "web/song_address.h"

namespace vellora::web {
namespace {

using library::HttpReply;
using library::HttpRequest;

constexpr const char* kJsonType = "application/json; charset=utf-8";
// The page runs only its own script and talks only to its own server: a
// title that got through as markup still could not load or run anything.
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

HttpReply jsonReply(unsigned status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.contentType = kJsonType;
    // no-store keeps browsers from reusing an old state or search answer.
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.body = std::move(body);
    return reply;
}

HttpReply errorReply(unsigned status, std::string_view text) {
    return jsonReply(status, errorJson(text));
}

HttpReply assetReply(const PageAsset& asset) {
    HttpReply reply;
    reply.contentType = std::string(asset.contentType);
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Only the page at "/" gets the content policy.
    if (asset.path == "/") reply.headers.emplace_back("Content-Security-Policy", kPagePolicy);
    reply.body = std::string(asset.bytes);
    return reply;
}

// For "/api/search?q=a" the path is "/api/search" and the query "q=a"; with no '?' the whole
// target is the path and the query is empty.
std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::string_view queryOf(std::string_view target) {
    size_t at = target.find('?');
    return at == std::string_view::npos ? std::string_view() : target.substr(at + 1);
}

}  // namespace

GuestApi::GuestApi(server::RequestQueue& queue, GuestFeed::IndexSource index,
                   std::shared_ptr<EventHub> hub, std::shared_ptr<GuestFeed> feed,
                   Settings settings, RunOnMainThread runOnMainThread)
    : queue_(queue),
      index_(std::move(index)),
      hub_(std::move(hub)),
      feed_(std::move(feed)),
      settings_(std::move(settings)),
      runOnMainThread_(std::move(runOnMainThread)) {}

library::HttpHandler GuestApi::handler() {
    // answer ignores the handler's second argument, and the given wake is called at once on the
    // calling thread.
    return {[this](const HttpRequest& request, bool) { return answer(request); },
            [](std::function<void()> wake) { wake(); }};
}

std::optional<HttpReply> GuestApi::answer(const HttpRequest& request) const {
    std::string_view path = pathOf(request.target);
    // HEAD is routed like GET.
    bool get = request.method == "GET" || request.method == "HEAD";
    bool post = request.method == "POST";
    std::string guest = guestIdFromCookies(request.cookie);

    if (const PageAsset* asset = findPageAsset(path)) {
        if (!get) return errorReply(405, "这个地址只能读取");
        HttpReply reply = assetReply(*asset);
        // A missing or invalid cookie both get a new id here, which the API paths cannot do.
        if (guest.empty()) reply.headers.emplace_back("Set-Cookie", guestCookieValue(newGuestId()));
        return reply;
    }
    if (path == "/api/state" && get) return state(guest);
    if (path == "/api/search" && get) return search(queryOf(request.target));
    if (path == "/api/events" && get) {
        HttpReply reply;
        // A request without a guest still gets a stream; it just never sees its own rows marked.
        reply.events = hub_->open(guest, request.peerAddress);
        return reply;
    }
    if (path == "/api/requests" && post) return this->request(request, guest);
    if (path == "/api/skip" && post) return operatorAction(request, true);
    if (path == "/api/remove" && post) return operatorAction(request, false);
    // A known path with the wrong method gets 405, anything else 404.
    bool known = path == "/api/state" || path == "/api/search" || path == "/api/events" ||
                 path == "/api/requests" || path == "/api/skip" || path == "/api/remove";
    return known ? errorReply(405, "这个地址不接受这种请求") : errorReply(404, "没有这个地址");
}

HttpReply GuestApi::state(const std::string& guest) const {
    // The index may be null while it is still being built; its raw pointer is passed on as it is.
    std::shared_ptr<const library::SongIndex> index = index_();
    // At most kMostRowsSent rows are sent, while the head still reports the whole queue's length.
    QueueJson queue = queueJson(queue_.head(GuestFeed::kMostRowsSent),
                                [&](std::string_view a) { return songDuration(index.get(), a); });
    // forGuest gives members without braces, so they are spliced between the other members.
    return jsonReply(200, "{\"playing\":" + feed_->playing() + "," + queue.forGuest(guest) +
                              ",\"maxWaiting\":" + std::to_string(settings_.maxWaiting) + "}");
}

HttpReply GuestApi::search(std::string_view query) const {
    Result<SearchQuery> parsed = parseSearchQuery(query);
    if (!parsed) return errorReply(400, parsed.error());
    std::shared_ptr<const library::SongIndex> index = index_();
    // A search before the index exists answers 503 rather than an empty result.
    if (!index) return errorReply(503, "曲库还在建立索引，请稍候再搜");
    return jsonReply(200, searchJson(index->search(parsed->text, parsed->page), parsed->page));
}

HttpReply GuestApi::request(const HttpRequest& request, const std::string& guest) const {
    // Requests need the cookie that loading a page asset hands out.
    if (guest.empty()) return errorReply(403, "请先打开点歌页面，再点歌");
    Result<SongRequestBody> body = parseSongRequestBody(request.body);
    if (!body) return errorReply(400, body.error());
    std::shared_ptr<const library::SongIndex> index = index_();
    // With no index yet, every song is treated as not found.
    const library::Song* song = index ? index->find(body->song) : nullptr;
    if (!song) return errorReply(404, "曲库里没有这首歌");
    // Name and title are stored in GBK, and the song's address is built with the local port the
    // request came in on.
    server::RequestQueue::Appended appended = queue_.appendOwnedRow(
        guest, settings_.maxWaiting, text::utf8ToGbk(displayName(body->name)),
        text::utf8ToGbk(song->title), localSongAddress(*song, request.localPort));
    switch (appended.outcome) {
        case server::RequestQueue::Append::Done:
            return jsonReply(201, "{\"id\":" + std::to_string(appended.id) + "}");
        case server::RequestQueue::Append::TooManyWaiting:
            return errorReply(429, "你已有 " + std::to_string(settings_.maxWaiting) +
                                       " 首歌在等待播放，请等其中一首开始播放后再点");
        case server::RequestQueue::Append::TooManyRows:
        case server::RequestQueue::Append::TooManyBytes:
            break;
    }
    // TooManyRows and TooManyBytes both land here as a full queue.
    return errorReply(503, "点歌队列已满，请稍后再点");
}

HttpReply GuestApi::operatorAction(const HttpRequest& request, bool skip) const {
    // The key is checked before the body is read, so a caller without it learns nothing of body
    // errors.
    if (!carriesOperatorKey(request.authorization, settings_.operatorKey)) {
        return errorReply(403, "需要点歌台的管理密钥");
    }
    Result<uint64_t> id = parseRowIdBody(request.body);
    if (!id) return errorReply(400, id.error());
    HttpReply reply;
    // The reply goes back at once carrying only later; the queue changes on the main thread, and
    // the lambdas capture this, so the GuestApi must outlive them.
    reply.later = [this, id = *id, skip](HttpReply::Respond respond) {
        runOnMainThread_([this, id, skip, respond = std::move(respond)] {
            if (!skip) {
                respond(queue_.removeRowWithId(id) ? jsonReply(200, "{\"ok\":true}")
                                                   : errorReply(404, "队列里没有这首歌了"));
                return;
            }
            // Each Skip outcome returns its own answer: 200, 404 for a row that is gone, 409 for a
            // row not playing or with nothing after it.
            switch (queue_.skipPlayingRow(id)) {
                case server::RequestQueue::Skip::Done:
                    return respond(jsonReply(200, "{\"ok\":true}"));
                case server::RequestQueue::Skip::NoSuchRow:
                    return respond(errorReply(404, "队列里没有这首歌了"));
                case server::RequestQueue::Skip::NotPlaying:
                    return respond(errorReply(409, "这首歌没有在播放"));
                case server::RequestQueue::Skip::OnlyRow:
                    return respond(errorReply(409, "后面没有歌了，不能切歌"));
            }
        });
    };
    return reply;
}

}  // namespace vellora::web
