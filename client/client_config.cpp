/*
 * Turns the bytes of config.ini into a ClientConfig and writes the server's address back. The
 * server's address is parsed with the server port as its default and the search service's with the
 * library port. A missing or malformed search address falls back to the server's host.
 * serviceHostText then renders a HostPort as the HOST:PORT text the search takes.
 */
#include "client/client_config.h"

#include "common/base/file_replace.h"
#include "common/net/default_ports.h"
#include "common/text/ini_file.h"
#include "common/text/system_texts.h"

namespace vellora::client {

ClientConfig clientConfigFrom(std::string_view iniBytes) {
    const text::SystemTexts& texts = text::systemTexts();
    ClientConfig config;
    config.serverText = text::findIniValue(iniBytes, texts.serverSection, texts.addressKey);
    config.server = net::parseHostPort(config.serverText, net::kServerPort);
    std::string search = text::findIniValue(iniBytes, texts.searchSection, texts.addressKey);
    // Only a non-empty value is parsed; a malformed one leaves searchService empty, so the
    // fallback below applies.
    if (!search.empty()) config.searchService = net::parseHostPort(search, net::kLibraryPort);
    // E.g. no search key and server "host:9000": searchService becomes that host on kLibraryPort,
    // not on 9000.
    if (!config.searchService && config.server) {
        config.searchService = net::HostPort{config.server->host, net::kLibraryPort};
    }
    return config;
}

Result<ClientConfig> readClientConfig(const std::filesystem::path& dataDirectory) {
    Result<std::string> bytes = readWholeFile(dataDirectory / text::SystemFileNames::config);
    if (!bytes) return Error{bytes.error()};
    return clientConfigFrom(*bytes);
}

Status writeServerAddress(const std::filesystem::path& dataDirectory, std::string_view address) {
    if (address.empty()) return Error{"the address is empty"};
    const text::SystemTexts& texts = text::systemTexts();
    return text::writeIniValue(dataDirectory / text::SystemFileNames::config, texts.serverSection,
                               texts.addressKey, address);
}

std::string serviceHostText(const net::HostPort& service) {
    // A host holding a colon is bracketed so the port stays separable: such a host on 8082 gives
    // "[host]:8082".
    std::string host = service.host.empty() ? "127.0.0.1" : service.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(service.port);
}

}  // namespace vellora::client
