// JukeboxUnderTest: the real headless vellora-server as the end-to-end tests
// meet it: a child process on 127.0.0.1 with free ports, playing in silence,
// serving a small music library; and the client's data directory made to
// point at it.
//
// Lives on the test's thread. Reading the server's lines blocks that thread
// (and so a window's event loop) for at most the time-out given.
#pragma once

#include <csignal>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "client/client_config.h"
#include "common/text/gbk_codec.h"
#include "common/text/ini_file.h"
#include "common/text/system_texts.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_audio.h"

namespace vellora::testing {

class JukeboxUnderTest {
  public:
    // `port` 0 picks a free one; a restart passes the port it had.
    explicit JukeboxUnderTest(const std::filesystem::path& library, int port = 0) {
        server_ = std::make_unique<ChildProcess>(
            VELLORA_SERVER,
            std::vector<std::string>{"--headless", "--audio", "null", "--library", library.string(),
                                     "--port", std::to_string(port), "--library-port", "0"});
        // Ready once both ports are known and the first index is built, so
        // that a search finds every song of the folder.
        std::map<std::string, int> ports;
        bool indexed = false;
        while (ports.size() < 2 || !indexed) {
            std::optional<std::string> line = server_->readLine(std::chrono::seconds(15));
            if (!line) throw std::runtime_error("vellora-server did not start");
            for (const char* prefix : {"listening\t", "library\t"}) {
                if (line->starts_with(prefix)) {
                    ports[prefix] = std::stoi(line->substr(line->find('\t') + 1));
                }
            }
            indexed = indexed || line->starts_with("indexed\t");
        }
        port_ = ports["listening\t"];
        libraryPort_ = ports["library\t"];
    }

    int port() const { return port_; }
    int libraryPort() const { return libraryPort_; }
    ChildProcess& process() { return *server_; }

    // The next line of the server's event log starting with `prefix`.
    std::string waitForLine(const std::string& prefix) {
        return server_->waitForLine(prefix, std::chrono::seconds(20)).value_or("(none)");
    }

    // Stops the server; its exit status.
    int stop() { return server_->stop(SIGTERM, std::chrono::seconds(10)); }

    // A library of two songs, a few seconds each, named as tags would name them.
    static void writeLibrary(const TempFolder& music) {
        for (const char* name : {"周杰伦 - 晴天.wav", "Band - Other Song.wav"}) {
            music.write(name, makeWav(2.5));
        }
    }

    // The client's config.ini: the server at `serverPort` and its library's
    // search service at `libraryPort`, both on 127.0.0.1.
    static void pointClientAt(const std::filesystem::path& dataDirectory, int serverPort,
                              int libraryPort) {
        const text::SystemTexts& texts = text::systemTexts();
        std::filesystem::path config = dataDirectory / text::SystemFileNames::config;
        Status server =
            client::writeServerAddress(dataDirectory, "127.0.0.1:" + std::to_string(serverPort));
        Status search = text::writeIniValue(config, texts.searchSection, texts.addressKey,
                                            "127.0.0.1:" + std::to_string(libraryPort));
        if (!server || !search) throw std::runtime_error("cannot write config.ini");
    }

  private:
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    int libraryPort_ = 0;
};

}  // namespace vellora::testing
