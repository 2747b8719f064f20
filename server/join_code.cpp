/*
 * Builds the guest and operator page addresses from the machine's LAN addresses, encodes text as a
 * QR code with libqrencode, and draws that code for a terminal with half-block characters, two
 * module rows to a line.
 */
#include "server/join_code.h"

#include <qrencode.h>

#include <memory>

#include "common/net/lan_addresses.h"

namespace vellora::server {
namespace {

// Modules of light margin around the code when drawn.
constexpr int kQuietZone = 2;

}  // namespace

std::vector<std::string> webPageAddresses(int port) {
    std::vector<std::string> hosts = net::lanAddresses();
    // Without any LAN address the list holds the loopback one, so it is never empty.
    if (hosts.empty()) hosts.emplace_back("127.0.0.1");
    std::vector<std::string> addresses;
    for (const std::string& host : hosts) {
        addresses.push_back("http://" + host + ":" + std::to_string(port) + "/");
    }
    return addresses;
}

std::string operatorPageAddress(int port, std::string_view key) {
    // front() always exists because webPageAddresses never returns an empty list.
    return webPageAddresses(port).front() + "#key=" + std::string(key);
}

std::optional<QrCode> encodeQrCode(std::string_view text) {
    // The copy gives the NUL-terminated string that the C encoder reads.
    std::string terminated(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
        QRcode_encodeString8bit(terminated.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!encoded) return std::nullopt;
    QrCode code;
    code.size = encoded->width;
    code.dark.resize(static_cast<size_t>(code.size * code.size));
    // libqrencode marks a dark module with the lowest bit of its byte.
    for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (encoded->data[i] & 1) != 0;
    return code;
}

std::vector<std::string> terminalDrawing(const QrCode& code) {
    std::vector<std::string> lines;
    // y starts in the top margin and steps two rows per line: size 21 gives y from -2 to 22,
    // thirteen lines, the last with only its top row.
    for (int y = -kQuietZone; y < code.size + kQuietZone; y += 2) {
        std::string line;
        for (int x = -kQuietZone; x < code.size + kQuietZone; ++x) {
            bool topLight = !code.isDark(x, y);
            // A bottom row past the margin counts as dark, so the last line's lower half stays
            // blank.
            bool bottomLight = y + 1 < code.size + kQuietZone && !code.isDark(x, y + 1);
            line += topLight ? (bottomLight ? "█" : "▀") : (bottomLight ? "▄" : " ");
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vellora::server
