#include "library/search_form.h"

#include <gtest/gtest.h>

namespace vellora::library {
namespace {

TEST(SearchForm, ReadsTheFormTheSearchPosts) {
    struct Case {
        std::string body;
        std::string input;
        std::string type;
        int page;
    } cases[] = {
        {"input=%E6%99%A8%E5%85%89&filter=name&type=qq&page=1", "晨光", "qq", 1},
        {"input=a%5Fb%20c&filter=name&type=&page=12", "a_b c", "", 12},
        {"input=&filter=name&type=kugou&page=2147483647", "", "kugou", 2147483647},
        {"input=a+b&page=3", "a b", "", 3},             // "+" is a space
        {"input=%e6%99%a8", "晨", "", 1},               // lower-case hex; page 1 by default
        {"page=2&input=x&other=%FF%FF&&", "x", "", 2},  // unknown fields and empty pieces
        {"input", "", "", 1},                           // a name without "="
    };
    for (const Case& c : cases) {
        Result<SearchForm> form = parseSearchForm(c.body);
        ASSERT_TRUE(form) << c.body << ": " << form.error();
        EXPECT_EQ(form->input, c.input) << c.body;
        EXPECT_EQ(form->type, c.type) << c.body;
        EXPECT_EQ(form->page, c.page) << c.body;
    }
}

TEST(SearchForm, RefusesMalformedForms) {
    const char* bodies[] = {
        "input=%E6%99&page=1",         // not UTF-8
        "input=%GG&page=1",            // not hexadecimal
        "input=ab%4",                  // escape cut short
        "input=ab%",                   //
        "input=a&page=0",              // pages start at 1
        "input=a&page=-1",             //
        "input=a&page=2147483648",     // beyond a 32-bit page number
        "input=a&page=1x",             //
        "input=a&page=",               //
        "input=a&input=b",             // twice
        "filter=name&type=qq&page=1",  // no input
        "",                            //
    };
    for (const char* body : bodies) {
        Result<SearchForm> form = parseSearchForm(body);
        ASSERT_FALSE(form) << body;
        EXPECT_FALSE(form.error().empty()) << body;
    }
}

}  // namespace
}  // namespace vellora::library
