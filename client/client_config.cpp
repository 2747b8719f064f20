#include "client/client_config.h"

#include "common/net/default_ports.h"
#include "common/text/ini_file.h"
#include "common/text/system_texts.h"

namespace vellora::client {

ClientConfig readClientConfig(const std::filesystem::path& dataDirectory) {
    const text::SystemTexts& texts = text::systemTexts();
    std::filesystem::path file = dataDirectory / text::SystemFileNames::config;
    ClientConfig config;
    config.serverText = text::readIniValue(file, texts.serverSection, texts.addressKey);
    config.server = net::parseHostPort(config.serverText, net::kServerPort);
    std::string search = text::readIniValue(file, texts.searchSection, texts.addressKey);
    if (!search.empty()) config.searchService = net::parseHostPort(search, net::kLibraryPort);
    if (!config.searchService && config.server) {
        config.searchService = net::HostPort{config.server->host, net::kLibraryPort};
    }
    return config;
}

Status writeServerAddress(const std::filesystem::path& dataDirectory, std::string_view address) {
    if (address.empty()) return Error{"the address is empty"};
    const text::SystemTexts& texts = text::systemTexts();
    return text::writeIniValue(dataDirectory / text::SystemFileNames::config, texts.serverSection,
                               texts.addressKey, address);
}

std::string serviceHostText(const net::HostPort& service) {
    std::string host = service.host.empty() ? "127.0.0.1" : service.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(service.port);
}

}  // namespace vellora::client
