#include "common/search/song_reply.h"

#include <gtest/gtest.h>

#include <random>

#include "common/search/regex_matcher.h"
#include "common/search/search_form.h"
#include "common/text/gbk_codec.h"
#include "common/text/system_texts.h"

namespace vellora::search {
namespace {

std::string gbk(const char* utf8) {
    return text::utf8ToGbk(utf8);
}

std::string song(std::string_view title, std::string_view lrc, std::string_view url,
                 std::string_view pic) {
    return R"({"type":"qq","title":)" + std::string(title) + R"(,"author":"\u5468\u6770\u4f26")" +
           R"(,"lrc":)" + std::string(lrc) + R"(,"url":)" + std::string(url) + R"(,"pic":)" +
           std::string(pic) + "}";
}

TEST(PatchNullValues, OnlyJsonNullValues) {
    struct Case {
        std::string reply, expected;
    } cases[] = {
        {R"({"lrc":null,"pic":NULL})", R"({"lrc":"No lyrics that match the song.","pic":""})"},
        {R"({"t":"null,null}","u":"a\"null,"})", R"({"t":"null,null}","u":"a\"null,"})"},
        {R"({"t":"a\\","u":null,})", R"({"t":"a\\","u":"No lyrics that match the song.",})"},
        {R"({"n":nullx,"m":[null]})", R"({"n":nullx,"m":[null]})"},
        // "\x95\x5C" is a character ending in a backslash byte: the quote
        // after it closes the string.
        {"{\"t\":\"\x95\\\",\"u\":null}", "{\"t\":\"\x95\\\",\"u\":\"\"}"},
        {R"({"unterminated":"null,)", R"({"unterminated":"null,)"},
    };
    for (const Case& c : cases) EXPECT_EQ(patchNullValues(c.reply), c.expected) << c.reply;
    // The reply ends at its first zero byte, inside a string or out of it,
    // or right after a lead byte.
    using namespace std::string_literals;
    EXPECT_EQ(patchNullValues("{\"a\":null,\"b\0\":null}"s),
              "{\"a\":\"No lyrics that match the song.\",\"b");
    EXPECT_EQ(patchNullValues("[null,\0null,]"s), "[\"No lyrics that match the song.\",");
    EXPECT_EQ(patchNullValues("x\xB0\0yz"s), "x\xB0");
}

TEST(ParseSongReply, RowsFromSongObjects) {
    std::string reply =
        R"({"data":[)" +
        song(R"("\u6674\u5929")", "null", R"("http:\/\/h\/1.mp3")", R"("http:\/\/h\/1.jpg")") +
        "," + song(R"("A")", R"("[00:01]la")", "null", "null") + "," +
        song(R"("Annull, \"the\" it's")", R"("x")", R"("u")", R"("p")") + "]}";
    std::vector<SongRow> rows = parseSongReply(reply);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SongRow{"", gbk("晴天"), gbk("周杰伦"), std::string(kNullFieldText),
                                "http://h/1.mp3", "http://h/1.jpg"}));
    // A null picture ends its own song; a null address shows the placeholder.
    EXPECT_EQ(rows[1],
              (SongRow{"", "A", gbk("周杰伦"), "[00:01]la", std::string(kNullFieldText), ""}));
    // Letters "null," inside a text are text.
    EXPECT_EQ(rows[2].title, "Annull, \"the\" it's");
}

TEST(ParseSongReply, NothingFromEmptyOrForeignReplies) {
    EXPECT_TRUE(parseSongReply("").empty());
    EXPECT_TRUE(parseSongReply("<html>502 Bad Gateway</html>").empty());
    EXPECT_TRUE(parseSongReply("\x1F\x8B\x08\x00gzip").empty());
    // The reply ends at its first zero byte.
    using namespace std::string_literals;
    EXPECT_TRUE(parseSongReply("\0"s + song(R"("t")", "null", "null", "null")).empty());
}

TEST(SearchForm, SourceWords) {
    const text::SystemTexts& t = text::systemTexts();
    EXPECT_EQ(sourceWord(t.sourceQq), "qq");
    EXPECT_EQ(sourceWord(t.sourceNetease), "netease");
    EXPECT_EQ(sourceWord(t.sourceKugou), "kugou");
    EXPECT_EQ(sourceWord(t.sourceKuwo), "kuwo");
    EXPECT_EQ(sourceWord(t.sourceXiami), "xiami");
    EXPECT_EQ(sourceWord(gbk("qq平台")), "");
    EXPECT_EQ(sourceWord(""), "");
}

TEST(SearchForm, BodyAndHeaderBlock) {
    EXPECT_EQ(searchBody(gbk("a_b c"), "qq", 1), "input=a%5Fb%20c&filter=name&type=qq&page=1");
    EXPECT_EQ(searchBody("", "", 12), "input=&filter=name&type=&page=12");
    EXPECT_EQ(searchUrl("music.example:8082"), "http://music.example:8082/music/so/");
    EXPECT_EQ(searchHeaders("h:1", 42),
              "POST /music/so/ HTTP/1.1\r\n"
              "Host: h:1\r\n"
              "Connection: keep-alive\r\n"
              "Content-Length: 42\r\n"
              "Accept: application/json, text/javascript, */*; q=0.01\r\n"
              "Origin: http://h:1\r\n"
              "X-Requested-With: XMLHttpRequest\r\n"
              "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
              "Gecko) Chrome/55.0.2883.87 Safari/537.36\r\n"
              "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
              "Referer: http://h:1/music/so/\r\n"
              "Accept-Encoding: gzip, deflate\r\n"
              "Accept-Language: zh-CN,zh;q=0.8");
}

TEST(ParseSongReply, ALineOfUnterminatedSongsLosesNoSongAfterIt) {
    // Songs cut off before their last field or their closing brace, three
    // hundred on one line, then two good songs.
    std::string good = R"({"title":"V","author":"W","lrc":"X","url":"Y","pic":"Z"})";
    for (std::string_view cut : {R"({"title":"a","author":"b","lrc":"c","url":"d","pic":"e",)",
                                 R"({"title":"a","author":"b","lrc":"c","url":"d",)"}) {
        std::string junk;
        for (int i = 0; i < 300; ++i) junk += cut;
        std::vector<SongRow> rows = parseSongReply(junk + "\n[" + good + "," + good + "]");
        ASSERT_EQ(rows.size(), 2u) << cut;
        EXPECT_EQ(rows[1], (SongRow{"", "V", "W", "X", "Y", "Z"}));
    }
}

TEST(ParseSongReply, TheLinearPatternFindsWhatThePlainOneFinds) {
    // Replies of a few songs each, at random (a fixed seed): each field's
    // name left out now and then, fields holding line breaks, quotes,
    // braces and other fields' names. Matched with kReplyPattern and with
    // the plain lazy pattern it stands for: the same matches and groups.
    constexpr std::string_view kPlain =
        R"re(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})re";
    const std::string_view names[] = {R"(title":")",  R"(","author":")", R"(","lrc":")",
                                      R"(","url":")", R"(","pic":")",    R"("})"};
    const std::string_view filler[] = {"a",      "\n",          "\r",           "\"",   "}",
                                       R"(",")", R"(TITLE":")", R"(","pic":")", R"("})"};
    std::mt19937 random(9);
    int matches = 0;
    for (int run = 0; run < 3000; ++run) {
        std::string reply;
        for (int song = static_cast<int>(random() % 5); song > 0; --song) {
            for (std::string_view name : names) {
                for (int k = static_cast<int>(random() % 3); k > 0; --k) {
                    reply += filler[random() % std::size(filler)];
                }
                if (random() % 8 != 0) reply += name;
            }
        }
        RegexMatcher fast, plain;
        fast.execute(kReplyPattern, reply);
        plain.execute(kPlain, reply);
        ASSERT_EQ(fast.matchCount(), plain.matchCount()) << reply;
        matches += plain.matchCount();
        for (int i = 1; i <= plain.matchCount(); ++i) {
            ASSERT_EQ(fast.firstIndex(i), plain.firstIndex(i)) << reply;
            for (int g = 1; g <= 5; ++g) {
                ASSERT_EQ(fast.subMatch(i, g), plain.subMatch(i, g)) << reply;
            }
        }
    }
    EXPECT_GT(matches, 1000);  // the replies do hold songs
}

}  // namespace
}  // namespace vellora::search
