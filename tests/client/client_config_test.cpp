// config.ini's two addresses, and where the client keeps its files.
#include "client/client_config.h"

#include <gtest/gtest.h>

#include "common/base/data_directory.h"
#include "common/text/gbk_codec.h"
#include "common/text/ini_file.h"
#include "common/text/system_texts.h"
#include "tests/support/temp_folder.h"

namespace vellora::client {
namespace {

using vellora::testing::TempFolder;

// Each case writes config.ini, or leaves it out, in a fresh folder and checks both parsed
// addresses; the no-file case yields an empty host with ports 8081 and 8082.
TEST(ClientConfig, Addresses) {
    struct Case {
        std::string name;
        std::optional<std::string> file;  // UTF-8 text of config.ini
        // An unset expected address means the read still succeeds but yields no address, as in the
        // "box:port" case, where neither address is set.
        std::optional<net::HostPort> server;
        std::optional<net::HostPort> search;
    };
    const Case cases[] = {
        {"no file: this machine", std::nullopt, net::HostPort{"", 8081}, net::HostPort{"", 8082}},
        {"host alone", "[服务地址]\r\n地址=192.168.1.5\r\n", net::HostPort{"192.168.1.5", 8081},
         net::HostPort{"192.168.1.5", 8082}},
        {"host and port; search on the server's host", "[服务地址]\n地址=box:9000\n",
         net::HostPort{"box", 9000}, net::HostPort{"box", 8082}},
        {"search service of its own", "[服务地址]\n地址=box\n[搜索服务]\n地址=music.lan:8090\n",
         net::HostPort{"box", 8081}, net::HostPort{"music.lan", 8090}},
        {"search service without a port", "[服务地址]\n地址=box\n[搜索服务]\n地址=m\n",
         net::HostPort{"box", 8081}, net::HostPort{"m", 8082}},
        {"malformed server address", "[服务地址]\n地址=box:port\n", std::nullopt, std::nullopt},
    };
    // Equal when both are empty, or both hold the same host and port; the presence check comes
    // first, so neither side is dereferenced when only one is set.
    auto same = [](const std::optional<net::HostPort>& a, const std::optional<net::HostPort>& b) {
        return a.has_value() == b.has_value() && (!a || (a->host == b->host && a->port == b->port));
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // The cases are UTF-8 source text, while config.ini is stored GBK-encoded, so each one is
        // converted before it is written.
        if (c.file) folder.write("config.ini", text::utf8ToGbk(*c.file));
        Result<ClientConfig> config = readClientConfig(folder.path());
        // Reading succeeds in every case, even a malformed address; only the address fields tell
        // the cases apart.
        ASSERT_TRUE(config) << c.name;
        EXPECT_TRUE(same(config->server, c.server)) << c.name;
        EXPECT_TRUE(same(config->searchService, c.search)) << c.name;
    }
}

// A config.ini that is there but cannot be read is not taken for a missing one.
TEST(ClientConfig, AnUnreadableFileIsAnError) {
    TempFolder folder;
    // A directory named config.ini is present but cannot be read as a file, so the read must fail
    // rather than fall back to the no-file defaults.
    std::filesystem::create_directory(folder.path() / "config.ini");
    Result<ClientConfig> config = readClientConfig(folder.path());
    ASSERT_FALSE(config);
    // The error text must name the file so that the user can tell which one failed.
    EXPECT_NE(config.error().find("config.ini"), std::string::npos) << config.error();
}

TEST(ClientConfig, WriteServerAddress) {
    TempFolder folder;
    // An empty address is refused, and no config.ini is left behind.
    EXPECT_FALSE(writeServerAddress(folder.path(), ""));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "config.ini"));
    // serverText keeps the written text as given; server holds the parsed form, here port 7000.
    ASSERT_TRUE(writeServerAddress(folder.path(), "10.1.1.1:7000"));
    Result<ClientConfig> config = readClientConfig(folder.path());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->serverText, "10.1.1.1:7000");
    ASSERT_TRUE(config->server);
    EXPECT_EQ(config->server->port, 7000);
}

TEST(ClientConfig, ServiceHostText) {
    EXPECT_EQ(serviceHostText({"", 8082}), "127.0.0.1:8082");
    EXPECT_EQ(serviceHostText({"box", 1}), "box:1");
    EXPECT_EQ(serviceHostText({"::1", 8082}), "[::1]:8082");
}

// The cases fix the order of choice: an explicit directory, then a program directory holding
// config.ini, then an absolute, non-empty XDG_CONFIG_HOME plus "vellora", then home's
// .config/vellora.
TEST(DataDirectory, Choice) {
    TempFolder folder;
    std::filesystem::path portable = folder.path() / "portable";
    std::filesystem::path installed = folder.path() / "installed";
    std::filesystem::create_directories(installed);
    // Only "portable" gets a config.ini; "installed" exists but stays empty, so it is never
    // chosen.
    folder.write("portable/config.ini", "");
    std::string xdg = (folder.path() / "xdg").string();
    std::string home = (folder.path() / "home").string();

    struct Case {
        std::string name;
        DataDirectoryInputs inputs;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"--data-dir wins",
         {folder.path() / "chosen", portable, xdg, home},
         folder.path() / "chosen"},
        {"a config.ini beside the program", {std::nullopt, portable, xdg, home}, portable},
        {"XDG_CONFIG_HOME", {std::nullopt, installed, xdg, home}, xdg + "/vellora"},
        {"no XDG_CONFIG_HOME",
         {std::nullopt, installed, std::nullopt, home},
         home + "/.config/vellora"},
        {"empty XDG_CONFIG_HOME", {std::nullopt, installed, "", home}, home + "/.config/vellora"},
        {"relative XDG_CONFIG_HOME",
         {std::nullopt, installed, "rel", home},
         home + "/.config/vellora"},
        {"program directory unknown", {std::nullopt, {}, xdg, home}, xdg + "/vellora"},
    };
    // Every chosen directory must exist afterwards, so choosing creates it, for example chosen or
    // xdg/vellora.
    for (const Case& c : cases) {
        Result<std::filesystem::path> chosen = chooseDataDirectory(c.inputs);
        ASSERT_TRUE(chosen) << c.name << ": " << chosen.error();
        EXPECT_EQ(*chosen, c.expected) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(*chosen)) << c.name;
    }
    // Choosing never writes a config.ini into the program directory.
    EXPECT_FALSE(std::filesystem::exists(installed / "config.ini"));

    // With no XDG_CONFIG_HOME, no home and no config.ini beside the program, no directory can be
    // chosen.
    EXPECT_FALSE(chooseDataDirectory({std::nullopt, installed, std::nullopt, std::nullopt}));
    // A regular file at the explicit path cannot become the directory, so the choice fails instead
    // of falling through to the other inputs.
    folder.write("file", "x");
    EXPECT_FALSE(chooseDataDirectory({folder.path() / "file", {}, xdg, home}))
        << "a file where the directory should be";
}

}  // namespace
}  // namespace vellora::client
