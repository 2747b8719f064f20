// How guests join: the addresses of the web page on this machine's
// networks, and each one's QR code, which a phone's camera opens.
//
// Pure functions; thread-safe (libqrencode keeps no shared state for a
// single encoding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::server {

// The page's address on each LAN address of this machine at `port`; the
// loopback address when the machine has no other.
std::vector<std::string> webPageAddresses(int port);
// The operator's page: the first page address, with the key in the part
// of the address that the browser keeps to itself (after '#').
std::string operatorPageAddress(int port, std::string_view key);

// A QR code: size x size modules, row by row, true for dark.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;
    bool isDark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<size_t>(y * size + x)];
    }
};
// The QR code of `text`, or nothing when it cannot be encoded.
std::optional<QrCode> encodeQrCode(std::string_view text);

// The code drawn with block characters, two rows of modules to a line, for
// a terminal with light text on a dark background (light modules are
// drawn), with the quiet margin that scanners need.
std::vector<std::string> terminalDrawing(const QrCode& code);

}  // namespace vellora::server
