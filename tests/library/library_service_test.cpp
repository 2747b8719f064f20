#include "library/library_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "common/base/unique_fd.h"
#include "library/demo/tone_wav.h"
#include "library/search_reply.h"
#include "library/song_id.h"
#include "tests/library/running_io.h"
#include "tests/support/filler_songs.h"
#include "tests/support/temp_folder.h"

namespace vellora::library {
namespace {

using vellora::testing::fillerTitles;
using vellora::testing::TempFolder;
using vellora::testing::writeFillerSongs;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One song of a reply, cut out with the pattern that the song search uses.
struct ReplyRow {
    std::string title, author, lrc, url, pic;
};

std::vector<ReplyRow> rowsOf(const std::string& reply) {
    static const std::regex pattern(
        R"re(title":"(.*?)","author":"(.*?)","lrc":"?(.*?)"?,"url":"(.*?)","pic":"(.*?)"\})re");
    std::vector<ReplyRow> rows;
    for (std::sregex_iterator it(reply.begin(), reply.end(), pattern), end; it != end; ++it) {
        rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    }
    return rows;
}

std::vector<std::string> titlesOf(const std::string& reply) {
    std::vector<std::string> titles;
    for (const ReplyRow& row : rowsOf(reply)) titles.push_back(row.title);
    return titles;
}

// The path part of a song address in a reply ("http:\/\/host\/music\/...").
std::string pathOf(const std::string& url) {
    std::string plain = std::regex_replace(url, std::regex(R"(\\/)"), "/");
    return plain.substr(plain.find('/', std::string("http://").size()));
}

class LibraryServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeTone("track01.wav", "晨光序曲", "林间乐队");
        folder_.write("track01.lrc", "[00:01.00]\xE6\x99\xA8\xE5\x85\x89");
        writeTone("The Lanterns - Morning Tide.wav", "", "");
        writeTone("nested/Evening Tide.wav", "Evening Tide", "The Lanterns");
        Status fillers = writeFillerSongs(folder_.path());
        ASSERT_TRUE(fillers) << fillers.error();
        // Changes must come from watching the folder, not from a timer.
        service_.setRescanInterval(1h);
        service_.setIndexListener([this](const LibraryService::IndexReport& report) {
            std::lock_guard lock(mutex_);
            indexedSongs_ = report.songs;
            indexed_.notify_all();
        });
        ASSERT_TRUE(service_.start(folder_.path(), "127.0.0.1", 0)) << service_.errorText();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
    }

    void writeTone(const std::string& name, std::string title, std::string artist) {
        fs::create_directories((folder_.path() / name).parent_path());
        ASSERT_TRUE(writeToneWav(folder_.path() / name, {0.5, {440.0}, title, artist}));
    }

    httplib::Result search(const std::string& body) {
        return client_->Post("/music/so/", body,
                             "application/x-www-form-urlencoded; charset=UTF-8");
    }

    std::string searchReply(const std::string& input, int page = 1) {
        auto result =
            search("input=" + input + "&filter=name&type=qq&page=" + std::to_string(page));
        EXPECT_TRUE(result);
        if (!result) return {};
        EXPECT_EQ(result->status, 200);
        return result->body;
    }

    bool waitForSongs(size_t songs) {
        std::unique_lock lock(mutex_);
        return indexed_.wait_for(lock, 10s, [&] { return indexedSongs_ == songs; });
    }

    TempFolder folder_;
    std::mutex mutex_;  // guards indexedSongs_
    std::condition_variable indexed_;
    size_t indexedSongs_ = 0;
    RunningIo io_;
    // Declared after what its index listener uses, so that it stops first.
    LibraryService service_{io_.context()};
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(LibraryServiceTest, SearchesByTitleArtistAndChineseInput) {
    struct Case {
        std::string input;  // as the search encodes it
        std::vector<std::string> titles;
    } cases[] = {
        {"tide", {"Evening Tide", "Morning Tide"}},
        {"LANTERNS", {"Evening Tide", "Morning Tide"}},
        {"%E6%99%A8%E5%85%89", {R"(\u6668\u5149\u5e8f\u66f2)"}},  // 晨光
        {"%E4%B9%90%E9%98%9F", {R"(\u6668\u5149\u5e8f\u66f2)"}},  // 乐队, by artist
        {"nothing%20here", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(titlesOf(searchReply(c.input)), c.titles) << c.input;

    std::vector<ReplyRow> rows = rowsOf(searchReply("%E6%99%A8%E5%85%89"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].author, R"(\u6797\u95f4\u4e50\u961f)");
    EXPECT_EQ(rows[0].lrc, R"([00:01.00]\u6668\u5149)");
    EXPECT_EQ(rows[0].pic, "");
    // Each song's length leads its object, outside the pattern above.
    EXPECT_NE(searchReply("%E6%99%A8%E5%85%89").find(R"([{"duration":0.500,"title":)"),
              std::string::npos);
    // A song without lyrics has lrc null, which the search patches itself.
    EXPECT_NE(searchReply("morning").find(R"("lrc":null,)"), std::string::npos);
}

TEST_F(LibraryServiceTest, PagesTwentyFiveSongsAsTenTenFiveThenNone) {
    std::vector<std::string> all;
    const size_t expectedCounts[] = {10, 10, 5, 0};
    for (int page = 1; page <= 4; ++page) {
        std::vector<std::string> titles = titlesOf(searchReply("filler", page));
        EXPECT_EQ(titles.size(), expectedCounts[static_cast<size_t>(page - 1)]) << page;
        all.insert(all.end(), titles.begin(), titles.end());
    }
    EXPECT_EQ(all, fillerTitles());
    EXPECT_EQ(titlesOf(searchReply("")).size(), 10u);  // empty input lists the library
}

TEST_F(LibraryServiceTest, SongAddressesUseTheRequestsHostAndServeTheFile) {
    httplib::Headers host{{"Host", "jukebox.local:8082"}};
    auto result = client_->Post("/music/so/", host, "input=morning&page=1",
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    std::vector<ReplyRow> rows = rowsOf(result->body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].url.starts_with(R"(http:\/\/jukebox.local:8082\/music\/song\/)"))
        << rows[0].url;
    EXPECT_TRUE(rows[0].url.ends_with(".wav"));

    std::string path = pathOf(rows[0].url);
    std::string bytes;
    {
        std::ifstream in(folder_.path() / "The Lanterns - Morning Tide.wav", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string size = std::to_string(bytes.size());
    auto whole = client_->Get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(whole->body, bytes);

    std::string seventeenRanges = "bytes=0-0";
    for (int i = 0; i < 16; ++i) seventeenRanges += ",0-0";
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {"bytes=0-3", 206, "RIFF", "bytes 0-3/" + size},
        {"bytes=8-", 206, bytes.substr(8),
         "bytes 8-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"bytes=-4", 206, bytes.substr(bytes.size() - 4), ""},
        {"bytes=4-99999999", 206, bytes.substr(4), ""},   // end clamped to the file
        {"bytes=99999999-", 416, "", "bytes */" + size},  // past the end
        // Headers that cannot be parsed are ignored: the whole file.
        {"bytes=0-99999999999999999999", 200, bytes, ""},  // beyond any file offset
        {"chars=0-1", 200, bytes, ""},
        {"bytes=5-1", 200, bytes, ""},
        {seventeenRanges, 200, bytes, ""},
        // Several ranges are answered with the whole file, a single part
        // being all a player asks for.
        {"bytes=0-1,4-5", 200, bytes, ""},
    };
    for (const Case& c : cases) {
        auto part = client_->Get(path, {{"Range", c.range}});
        ASSERT_TRUE(part) << c.range;
        EXPECT_EQ(part->status, c.status) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(part->body, c.body) << c.range;
        }
        if (c.status == 200) {
            EXPECT_EQ(part->get_header_value("Content-Range"), "") << c.range;
        }
        if (!c.contentRange.empty()) {
            EXPECT_EQ(part->get_header_value("Content-Range"), c.contentRange) << c.range;
        }
    }
}

TEST_F(LibraryServiceTest, OnlyIndexedSongsAreReachable) {
    std::string known = pathOf(rowsOf(searchReply("morning"))[0].url);
    std::string id = known.substr(known.rfind('/') + 1, 16);
    const char* paths[] = {
        "/music/song/0000000000000000.wav",  // unknown identifier
        "/music/song/../track01.wav",
        "/music/song/%2e%2e/%2e%2e/etc/passwd",
        "/music/song/../../../../etc/passwd",
        "/../../../../etc/passwd",
        "/track01.wav",
        "/nested/Evening%20Tide.wav",
    };
    for (const char* path : paths) {
        auto result = client_->Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_EQ(result->body.find("RIFF"), std::string::npos) << path;
    }
    auto wrongExtension = client_->Get("/music/song/" + id + ".mp3");
    ASSERT_TRUE(wrongExtension);
    EXPECT_EQ(wrongExtension->status, 404);
}

TEST_F(LibraryServiceTest, MalformedFormsAre400AndTheServiceGoesOn) {
    for (const char* body : {"input=%E6%99&page=1", "input=%zz", "input=a&page=0", "page=1"}) {
        auto result = search(body);
        ASSERT_TRUE(result) << body;
        EXPECT_EQ(result->status, 400) << body;
    }
    auto huge = search("input=" + std::string(1 << 20, 'a'));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_EQ(titlesOf(searchReply("morning")).size(), 1u);
}

TEST_F(LibraryServiceTest, ReplyIsNotCompressedEvenWhenTheSearchOffersGzip) {
    // The search sends this header but reads the body as it comes.
    auto result = client_->Post("/music/so/", {{"Accept-Encoding", "gzip, deflate"}},
                                "input=&page=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(titlesOf(result->body).size(), 10u);
}

// Polls until `done` holds, for up to 10 s: changes reach the index from
// another thread, with no event of their own to wait on.
template <typename Done>
bool eventually(Done done) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST_F(LibraryServiceTest, FollowsFilesAddedRenamedAndRemovedWhileItRuns) {
    ASSERT_TRUE(waitForSongs(28));
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titlesOf(searchReply("latecomer")), Titles{});
    // In a folder made after the start: it is watched from its creation.
    writeTone("later/Latecomer.wav", "", "");
    EXPECT_TRUE(
        eventually([&] { return titlesOf(searchReply("latecomer")) == Titles{"Latecomer"}; }));
    fs::rename(folder_.path() / "later/Latecomer.wav", folder_.path() / "later/Renamed.wav");
    EXPECT_TRUE(eventually([&] {
        return titlesOf(searchReply("renamed")) == Titles{"Renamed"} &&
               titlesOf(searchReply("latecomer")).empty();
    }));
    fs::rename(folder_.path() / "later", folder_.path() / "moved");  // its songs move along
    EXPECT_TRUE(eventually([&] {
        std::vector<ReplyRow> rows = rowsOf(searchReply("renamed"));
        return rows.size() == 1 && pathOf(rows[0].url) == std::string(kSongPathPrefix) +
                                                              songIdFor("moved/Renamed.wav") +
                                                              ".wav";
    }));
    fs::remove(folder_.path() / "moved/Renamed.wav");
    EXPECT_TRUE(eventually([&] { return titlesOf(searchReply("renamed")).empty(); }));
    EXPECT_EQ(titlesOf(searchReply("tide")).size(), 2u);  // the rest stays
}

// Where the folder cannot be watched, the service says so once and a timer
// finds the changes. Removing the watched folder ends its watch for good
// (its deletion events and the end of the watch come in one burst): the
// folder made again at the same path is a new one that no watch follows.
TEST(LibraryServiceSlowRescan, NoticesOnceThenFindsNewSongsAtTheInterval) {
    TempFolder folder;
    ASSERT_TRUE(writeToneWav(folder.path() / "First.wav", {.seconds = 0.2, .title = "First"}));
    std::mutex mutex;  // guards what the listeners record
    std::condition_variable recorded;
    std::vector<std::string> notices;
    size_t indexes = 0, failedScans = 0;
    RunningIo io;
    LibraryService service(io.context());
    service.setRescanInterval(200ms);
    service.setNoticeListener([&](const std::string& line) {
        std::lock_guard lock(mutex);
        notices.push_back(line);
        recorded.notify_all();
    });
    service.setIndexListener([&](const LibraryService::IndexReport& report) {
        std::lock_guard lock(mutex);
        ++(report.error.empty() ? indexes : failedScans);
        recorded.notify_all();
    });
    ASSERT_TRUE(service.start(folder.path(), "127.0.0.1", 0)) << service.errorText();
    auto waitFor = [&](auto done) {
        std::unique_lock lock(mutex);
        return recorded.wait_for(lock, 10s, done);
    };
    ASSERT_TRUE(waitFor([&] { return indexes == 1; }));

    fs::remove_all(folder.path());
    ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
    // The missing folder is scanned again and again, without a second notice.
    ASSERT_TRUE(waitFor([&] { return failedScans >= 3; }));
    fs::create_directories(folder.path());
    ASSERT_TRUE(writeToneWav(folder.path() / "Second.wav", {.seconds = 0.2, .title = "Second"}));
    httplib::Client client("127.0.0.1", service.port());
    EXPECT_TRUE(eventually([&] {
        auto reply =
            client.Post("/music/so/", "input=second&page=1", "application/x-www-form-urlencoded");
        return reply && titlesOf(reply->body) == std::vector<std::string>{"Second"};
    }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("the folder was removed"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("rescanning it every 200 ms"), std::string::npos) << notices[0];
}

// A WAV song whose ID3v2 tag holds these pictures, in this order.
void writeSongWithPictures(const fs::path& file,
                           const std::vector<std::pair<std::string, bool>>& pictures) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(writeToneWav(file, {.seconds = 0.2, .title = file.stem().string()}));
    TagLib::RIFF::WAV::File wav(file.c_str(), false);
    for (const auto& [bytes, front] : pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");  // often wrong in real tags; the bytes decide
        frame->setType(front ? TagLib::ID3v2::AttachedPictureFrame::FrontCover
                             : TagLib::ID3v2::AttachedPictureFrame::BackCover);
        frame->setPicture(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
        wav.ID3v2Tag()->addFrame(frame);
    }
    ASSERT_TRUE(wav.save(TagLib::RIFF::WAV::File::ID3v2));
}

TEST(LibraryServiceCovers, FromTheTagsElseFromTheFolderPicture) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 a back cover";
    const std::string png = "\x89PNG\r\n front cover";
    const std::string folderJpeg = "\xFF\xD8\xFF\xDB folder picture";
    TempFolder folder;
    writeSongWithPictures(folder.path() / "Tagged.wav", {{jpeg, false}, {png, true}});
    writeSongWithPictures(folder.path() / "album/Own Art.wav", {{jpeg, false}});
    writeSongWithPictures(folder.path() / "album/Plain.wav", {});
    folder.write("album/Folder.jpg", "\xFF\xD8\xFF not chosen: cover.jpg ranks higher");
    folder.write("album/COVER.JPG", folderJpeg);
    writeSongWithPictures(folder.path() / "Bare.wav", {});
    RunningIo io;
    LibraryService service(io.context());
    ASSERT_TRUE(service.start(folder.path(), "127.0.0.1", 0)) << service.errorText();
    httplib::Client client("127.0.0.1", service.port());

    struct Case {
        std::string title;
        std::string extension;  // of the cover's address; empty when there is none
        std::string bytes;
        std::string contentType;
    } cases[] = {
        {"Tagged", ".png", png, "image/png"},         // the front cover wins
        {"Own Art", ".jpg", jpeg, "image/jpeg"},      // the tag before the folder
        {"Plain", ".jpg", folderJpeg, "image/jpeg"},  // the folder's cover.jpg
        {"Bare", "", "", ""},
    };
    for (const Case& c : cases) {
        auto reply =
            client.Post("/music/so/",
                        "input=" + std::regex_replace(c.title, std::regex(" "), "%20") + "&page=1",
                        "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply) << c.title;
        std::vector<ReplyRow> rows = rowsOf(reply->body);
        ASSERT_EQ(rows.size(), 1u) << c.title;
        if (c.extension.empty()) {
            EXPECT_EQ(rows[0].pic, "") << c.title;
            continue;
        }
        std::string path = pathOf(rows[0].pic);
        std::string id = pathOf(rows[0].url).substr(kSongPathPrefix.size(), 16);
        EXPECT_EQ(path, std::string(kCoverPathPrefix) + id + c.extension) << c.title;
        auto picture = client.Get(path);
        ASSERT_TRUE(picture) << c.title;
        EXPECT_EQ(picture->status, 200) << c.title;
        EXPECT_EQ(picture->body, c.bytes) << c.title;
        EXPECT_EQ(picture->get_header_value("Content-Type"), c.contentType) << c.title;
        // Only the extension the reply gave names the cover.
        auto other = client.Get(std::string(kCoverPathPrefix) + id + ".gif");
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 404) << c.title;
    }
}

TEST(LibraryServiceStart, ReportsWhyItCannotStart) {
    RunningIo io;
    LibraryService notAFolder(io.context());
    EXPECT_FALSE(notAFolder.start("/nonexistent/vellora-music", "127.0.0.1", 0));
    EXPECT_NE(notAFolder.errorText().find("not a folder"), std::string::npos);

    TempFolder folder;
    LibraryService first(io.context()), second(io.context());
    ASSERT_TRUE(first.start(folder.path(), "127.0.0.1", 0)) << first.errorText();
    EXPECT_FALSE(second.start(folder.path(), "127.0.0.1", first.port()));
    EXPECT_NE(second.errorText().find("cannot listen"), std::string::npos);
}

// Holds every scan of the folder back until the test opens the gate (or the
// service stops), so that a test can act while no index exists yet.
class ScanGate {
  public:
    LibraryService::Scanner scanner() {
        return [this](const fs::path& folder, const std::shared_ptr<const SongIndex>& previous,
                      std::stop_token stop) {
            {
                std::unique_lock lock(mutex_);
                scanning_ = true;
                changed_.notify_all();
                // Polls the stop token: a wait on it as well would need
                // condition_variable_any's stop-token wait, which GCC 12
                // warns about in its own header.
                while (!open_ && !stop.stop_requested()) changed_.wait_for(lock, 10ms);
            }
            return scanLibrary(folder, previous, stop);
        };
    }
    // Waits until the first scan is held at the gate.
    bool waitForScan() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return scanning_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;  // guards scanning_ and open_
    std::condition_variable changed_;
    bool scanning_ = false;
    bool open_ = false;
};

class LibraryServiceFirstIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(writeToneWav(folder_.path() / "Morning Tide.wav",
                                 {.seconds = 0.3, .title = "Morning Tide", .artist = "Lanterns"}));
        service_.setScanner(gate_.scanner());
        ASSERT_TRUE(service_.start(folder_.path(), "127.0.0.1", 0)) << service_.errorText();
        ASSERT_TRUE(gate_.waitForScan());
    }

    // Sends the request on a thread of its own, as it may wait.
    std::future<httplib::Result> searchLater() {
        return std::async(std::launch::async, [port = service_.port()] {
            httplib::Client client("127.0.0.1", port);
            return client.Post("/music/so/", "input=morning&page=1",
                               "application/x-www-form-urlencoded");
        });
    }
    std::future<httplib::Result> songLater() {
        std::string path = std::string(kSongPathPrefix) + songIdFor("Morning Tide.wav") + ".wav";
        return std::async(std::launch::async, [port = service_.port(), path] {
            httplib::Client client("127.0.0.1", port);
            return client.Get(path);
        });
    }

    TempFolder folder_;
    ScanGate gate_;
    RunningIo io_;
    LibraryService service_{io_.context()};
};

TEST_F(LibraryServiceFirstIndexTest, RequestsWaitForTheFirstIndexThenGetTheirAnswer) {
    std::future<httplib::Result> search = searchLater();
    std::future<httplib::Result> song = songLater();
    // No answer while there is no index: neither "no songs" nor "no such song".
    EXPECT_EQ(search.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(song.wait_for(0ms), std::future_status::timeout);
    gate_.open();

    httplib::Result searched = search.get();
    ASSERT_TRUE(searched);
    EXPECT_EQ(searched->status, 200);
    EXPECT_EQ(titlesOf(searched->body), std::vector<std::string>{"Morning Tide"});
    httplib::Result served = song.get();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(served->body.starts_with("RIFF"));
}

TEST_F(LibraryServiceFirstIndexTest, StopEndsTheWaitAtOnce) {
    std::future<httplib::Result> search = searchLater();
    EXPECT_EQ(search.wait_for(200ms), std::future_status::timeout);
    auto began = std::chrono::steady_clock::now();
    service_.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    // Told that there is no index (or cut off), never a list of no songs.
    httplib::Result result = search.get();
    if (result) {
        EXPECT_EQ(result->status, 503);
    }
}

// A player that reads a large song slowly: a socket with a small receive
// buffer, read a few kilobytes at a time.
class SlowReader {
  public:
    SlowReader(int port, const std::string& path) {
        int small = 16 * 1024;
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval limit{5, 0};  // no read may hang the test
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        connected_ = connected_ && ::send(socket_.get(), request.data(), request.size(),
                                          MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t got;
            while ((got = ::recv(socket_.get(), buffer, sizeof buffer, 0)) > 0) {
                received_ += static_cast<size_t>(got);
                if (!hurry_) std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~SlowReader() { finish(); }

    bool connected() const { return connected_; }
    size_t received() const { return received_; }
    // Reads what is left at full speed and waits until the connection ends
    // (or a read waits too long).
    void finish() {
        hurry_ = true;
        if (reader_.joinable()) reader_.join();
    }

  private:
    UniqueFd socket_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    bool connected_ = false;
    std::atomic<size_t> received_ = 0;
    std::atomic<bool> hurry_ = false;
    std::thread reader_;
};

TEST(LibraryServiceStop, StopsPromptlyDuringASlowSongTransfer) {
    TempFolder folder;
    const size_t songSize = 32 << 20;
    folder.write("Big Song.wav", std::string(songSize, 'x'));  // named by its file name
    RunningIo io;
    LibraryService service(io.context());
    ASSERT_TRUE(service.start(folder.path(), "127.0.0.1", 0)) << service.errorText();
    std::string path = std::string(kSongPathPrefix) + songIdFor("Big Song.wav") + ".wav";
    SlowReader player(service.port(), path);
    ASSERT_TRUE(player.connected());
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (player.received() < 64 * 1024 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(player.received(), 64u * 1024) << "the transfer never started";

    auto began = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    player.finish();
    EXPECT_LT(player.received(), songSize);  // cut off, not sent whole
}

}  // namespace
}  // namespace vellora::library
