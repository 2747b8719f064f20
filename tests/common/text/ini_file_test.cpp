// config.ini as the system writes it (GBK) and as people edit it (UTF-8):
// one value read and written, every other byte kept.
#include "common/text/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/text/gbk_codec.h"
#include "tests/support/temp_folder.h"

namespace vellora::text {
namespace {

using vellora::testing::TempFolder;

// Section and key are given as GBK bytes; the cases below show them matched in UTF-8 files as well
// as GBK ones.
const std::string kSection = utf8ToGbk("服务地址");
const std::string kKey = utf8ToGbk("地址");

// Binary mode returns the file's bytes unchanged, so CRLF line endings and encodings can be
// compared exactly.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(IniFile, MissingSectionOrKeyReadsEmpty) {
    // The last input holds a section with only a port key, so a section that lacks the key also
    // reads empty.
    for (std::string_view bytes : {"", "[other]\r\nkey=1\r\n",
                                   "[\xb7\xfe\xce\xf1\xb5\xd8\xd6\xb7]\r\n"
                                   "port=1\r\n"}) {
        EXPECT_EQ(findIniValue(bytes, kSection, kKey), "") << bytes;
    }
}

TEST(IniFile, ReadsValues) {
    struct Case {
        std::string name;
        std::string file;  // UTF-8 here; `gbk` converts it
        bool gbk;
        std::string expectedUtf8;
    };
    const Case cases[] = {
        {"GBK file", "[服务地址]\r\n地址=192.168.1.5\r\n", true, "192.168.1.5"},
        {"UTF-8 file", "[服务地址]\n地址=点歌机:9000\n", false, "点歌机:9000"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[服务地址]\n地址=host\n", false, "host"},
        {"blanks and quotes", "[ 服务地址 ]\n\t地址 =  \"a b\"  \n", true, "a b"},
        {"first section and key win", "[服务地址]\n地址=1\n地址=2\n[服务地址]\n地址=3\n", true,
         "1"},
        {"key of another section", "[搜索服务]\n地址=x\n[服务地址]\n地址=y\n", true, "y"},
        {"comment is no key", "[服务地址]\n;地址=x\n地址=y\n", true, "y"},
        {"value may hold '='", "[服务地址]\n地址=a=b\n", true, "a=b"},
        {"no line ending at the end", "[服务地址]\n地址=last", true, "last"},
        {"empty value", "[服务地址]\n地址=\n", true, ""},
    };
    for (const Case& c : cases) {
        // GBK cases are converted before reading, and UTF-8 cases stay as written, so the reader
        // must handle both encodings.
        std::string bytes = c.gbk ? utf8ToGbk(c.file) : c.file;
        // findIniValue answers in GBK even for a UTF-8 file, so each result goes through gbkToUtf8
        // before the comparison; for ASCII values both are the same bytes.
        EXPECT_EQ(gbkToUtf8(findIniValue(bytes, kSection, kKey)), c.expectedUtf8) << c.name;
    }
}

TEST(IniFile, WriteThenReadCreatesTheFileInGbk) {
    TempFolder folder;
    std::filesystem::path file = folder.path() / "config.ini";
    // The first write creates the missing file in GBK with CRLF endings; the second replaces the
    // value in place instead of adding a line.
    ASSERT_TRUE(writeIniValue(file, kSection, kKey, utf8ToGbk("点歌机")));
    EXPECT_EQ(contents(file), utf8ToGbk("[服务地址]\r\n地址=点歌机\r\n"));
    EXPECT_EQ(findIniValue(contents(file), kSection, kKey), utf8ToGbk("点歌机"));
    ASSERT_TRUE(writeIniValue(file, kSection, kKey, "10.0.0.2:9000"));
    EXPECT_EQ(contents(file), utf8ToGbk("[服务地址]\r\n地址=10.0.0.2:9000\r\n"));
}

// Every byte but the value's own stays, in the file's encoding and line endings.
TEST(IniFile, WritingKeepsEveryOtherByte) {
    struct Case {
        std::string name;
        std::string before;  // UTF-8 here
        bool gbk;
        std::string after;
    };
    const Case cases[] = {
        {"value replaced, blanks before it and comments kept",
         "; 点歌\r\n[服务地址]\r\n地址 = old  \r\nx=1\r\n\r\n[b]\r\ny=2", true,
         "; 点歌\r\n[服务地址]\r\n地址 = new\r\nx=1\r\n\r\n[b]\r\ny=2"},
        {"key added at the end of its section, before the blank line",
         "[服务地址]\nx=1\n\n[b]\ny=2\n", true, "[服务地址]\nx=1\n地址=new\n\n[b]\ny=2\n"},
        {"key added after a last line without line ending", "[服务地址]\r\nx=1", true,
         "[服务地址]\r\nx=1\r\n地址=new"},
        {"key added after a last line ending in a stray CR", "[服务地址]\r\nx=1\r", true,
         "[服务地址]\r\nx=1\r\r\n地址=new"},
        {"section added at the end", "[b]\r\ny=2", true,
         "[b]\r\ny=2\r\n[服务地址]\r\n地址=new\r\n"},
        {"UTF-8 file stays UTF-8", "# 我的设置\n[服务地址]\n地址=old\n", false,
         "# 我的设置\n[服务地址]\n地址=new\n"},
        {"UTF-8 file with a byte-order mark", "\xEF\xBB\xBF[服务地址]\n", false,
         "\xEF\xBB\xBF[服务地址]\n地址=new\n"},
        {"UTF-8 file gets a UTF-8 section", "# 我的设置\n", false,
         "# 我的设置\n[服务地址]\n地址=new\n"},
    };
    for (const Case& c : cases) {
        auto encode = [&](const std::string& s) { return c.gbk ? utf8ToGbk(s) : s; };
        // setIniValue rewrites the text in memory and returns it as a Result; the new value is
        // always given in GBK, even for a UTF-8 file.
        Result<std::string> written =
            setIniValue(encode(c.before), kSection, kKey, utf8ToGbk("new"));
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(*written, encode(c.after)) << c.name;
        // Reading the written text back proves the reader finds the new value first.
        EXPECT_EQ(findIniValue(*written, kSection, kKey), "new") << c.name;
    }
}

TEST(IniFile, ChineseValueGoesIntoAUtf8FileAsUtf8) {
    TempFolder folder;
    std::filesystem::path file = folder.write("config.ini", "# 手写\n[服务地址]\n地址=old\n");
    // The value is given in GBK but goes into the UTF-8 file as UTF-8, and reading it back returns
    // GBK again.
    ASSERT_TRUE(writeIniValue(file, kSection, kKey, utf8ToGbk("点歌机")));
    EXPECT_EQ(contents(file), "# 手写\n[服务地址]\n地址=点歌机\n");
    EXPECT_EQ(findIniValue(contents(file), kSection, kKey), utf8ToGbk("点歌机"));
}

TEST(IniFile, RefusesLineBreaksAndLeavesTheFile) {
    TempFolder folder;
    std::string before = utf8ToGbk("[服务地址]\r\n地址=old\r\n");
    std::filesystem::path file = folder.write("config.ini", before);
    // A CR or LF in the value would split it into extra lines; "a\r\n[x]" would even start a new
    // section. Each is refused and the file keeps its exact bytes.
    for (std::string value : {"a\rb", "a\nb", "a\r\n[x]"}) {
        Status written = writeIniValue(file, kSection, kKey, value);
        EXPECT_FALSE(written) << value;
        EXPECT_EQ(contents(file), before);
    }
    // Names are checked too: a ']' in the section name, an '=' in the key or an empty key is
    // refused, even for empty text.
    EXPECT_FALSE(setIniValue("", "a]b", kKey, "v"));
    EXPECT_FALSE(setIniValue("", kSection, "k=1", "v"));
    EXPECT_FALSE(setIniValue("", kSection, "", "v"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace vellora::text
