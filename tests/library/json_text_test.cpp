#include "library/json_text.h"

#include <gtest/gtest.h>

#include "library/search_reply.h"

namespace vellora::library {
namespace {

// Collects one escaped string, quotes included, so that each case compares whole output.
std::string json(std::string_view utf8) {
    std::string out;
    appendJsonString(out, utf8);
    return out;
}

TEST(JsonText, WritesAsAPhpServiceDoes) {
    struct Case {
        std::string utf8;
        std::string json;
    } cases[] = {
        {"Morning Tide", R"("Morning Tide")"},
        {"晨光", R"("\u6668\u5149")"},
        {"Café", R"("Caf\u00e9")"},
        {"\xF0\x9F\x8E\xB5", R"("\ud83c\udfb5")"},  // beyond U+FFFF: a surrogate pair
        {"http://h:8082/a", R"("http:\/\/h:8082\/a")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {"\x01\x7F", R"("\u0001\u007f")"},
        {"x\xFFy", R"("x\ufffdy")"},  // invalid UTF-8
        {"", R"("")"},
    };
    for (const Case& c : cases) EXPECT_EQ(json(c.utf8), c.json) << c.utf8;
}

TEST(JsonText, HidesWhatTheSearchWouldMisread) {
    struct Case {
        std::string utf8;
        std::string json;
    } cases[] = {
        {R"(say "hi")", R"("say \u0022hi\u0022")"},  // a quote would end the field
        {R"(\u0041)", R"("\u005cu0041")"},           // not an escape
        {"Null, Void", R"("Null\u002c Void")"},      // "null," is patched by the search
        {"100%41", R"("100\u002541")"},              // unescape() would read %41
    };
    for (const Case& c : cases) EXPECT_EQ(json(c.utf8), c.json) << c.utf8;
}

TEST(SearchReply, SongFieldsInOrderWithLyricsNullWhenMissing) {
    Song song;
    song.id = "0123456789abcdef";
    song.extension = "mp3";
    Song covered = song;
    covered.folderCover = std::make_shared<const std::filesystem::path>("/music/album/Cover.JPG");
    ReplySong songs[] = {
        {"晨光", "林间", std::string("[00:01.00]早"), songAddress("10.0.0.2:8082", song),
         coverAddress("10.0.0.2:8082", covered), 215'007},
        {"Tide", "", std::nullopt, songAddress("host", song), coverAddress("host", song), 45},
    };
    // The duration comes from a millisecond count: 215'007 prints as 215.007 and 45 as 0.045. A
    // missing lyric is written as null. A song with no folder cover gets an empty pic, and a
    // folder cover named Cover.JPG is served under the song id with a lowercase .jpg.
    EXPECT_EQ(writeSearchReply(songs, 2),
              R"({"code":200,"page":2,"data":[)"
              R"({"duration":215.007,"title":"\u6668\u5149","author":"\u6797\u95f4",)"
              R"("lrc":"[00:01.00]\u65e9",)"
              R"("url":"http:\/\/10.0.0.2:8082\/music\/song\/0123456789abcdef.mp3",)"
              R"("pic":"http:\/\/10.0.0.2:8082\/music\/pic\/0123456789abcdef.jpg"},)"
              R"({"duration":0.045,"title":"Tide","author":"","lrc":null,)"
              R"("url":"http:\/\/host\/music\/song\/0123456789abcdef.mp3","pic":""}]})");
    // An empty song list still gives an empty data array with the page echoed.
    EXPECT_EQ(writeSearchReply({}, 3), R"({"code":200,"page":3,"data":[]})");
}

}  // namespace
}  // namespace vellora::library
