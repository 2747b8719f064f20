// The operator key: the secret that lets a browser skip and remove songs.
// Made on the server's first start and kept in operator.key in its data
// directory, readable by its owner only.
//
// Functions of the owner's thread; the key itself is a plain string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/base/result.h"

namespace vellora::web {

inline constexpr const char* kOperatorKeyFile = "operator.key";

// The key kept in `directory`, made (256 random bits as hex, mode 0600) when
// there is none yet; an error when the file cannot be read or written, or
// holds no key.
[[nodiscard]] Result<std::string> loadOrMakeOperatorKey(const std::filesystem::path& directory);

// Whether an Authorization header carries `key` ("Bearer KEY"), compared in
// a time that does not tell how much of it matched. An empty key matches
// nothing.
bool carriesOperatorKey(std::string_view authorization, std::string_view key);

}  // namespace vellora::web
