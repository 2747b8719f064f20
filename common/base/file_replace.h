// Replacing a file's whole contents so that a reader, or the next start,
// finds either the old file or the new one, never a part of either.
//
// The bytes go to a fresh temporary file in the file's own directory (a
// rename across file systems would not be atomic), which is flushed and
// synced to the disk before it is renamed over the old file; the directory
// is synced after. A full disk, a failed write or a process killed before
// the rename leaves the old file as it was. The new file takes the old one's
// permission bits, or 0644.
//
// Stateless; thread-safe. Two writers of one file must agree on a lock of
// their own (file_lock.h): the last rename wins.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/base/result.h"

namespace vellora {

// Test seam: runs after the temporary file is written and synced, before the
// rename. An error stops the replacement there, as a crash at that moment
// would, and is returned; the temporary file is removed.
using BeforeRename = std::function<Status(const std::filesystem::path& temporary)>;

[[nodiscard]] Status replaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                                         const BeforeRename& beforeRename = {});

// The whole file, or an empty text when it does not exist. An error for a
// file that exists but cannot be read.
[[nodiscard]] Result<std::string> readWholeFile(const std::filesystem::path& file);

}  // namespace vellora
