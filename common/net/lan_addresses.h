// The machine's addresses on its local networks, where guests' phones can
// reach it: the IPv4 address of every interface that is up, loopback left
// out (a phone cannot use it), in the order the system lists them.
//
// Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace vellora::net {

std::vector<std::string> lanAddresses();

}  // namespace vellora::net
