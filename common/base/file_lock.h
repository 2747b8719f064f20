// FileLock: an exclusive advisory lock (flock) held on a lock file, so that
// the processes and threads that edit one data file take turns.
//
// The lock sits on a file of its own beside the data file: a data file that
// is replaced by a rename (file_replace.h) is a new inode, and a lock on the
// old one would not exclude the next writer. The lock file stays in place
// and holds no data.
//
// flock locks belong to an open file description, so two FileLocks of one
// process exclude each other as two processes do. The lock ends with the
// object (or the process).
//
// Belongs to one owner at a time; move-only.
#pragma once

#include <filesystem>

#include "common/base/result.h"
#include "common/base/unique_fd.h"

namespace vellora {

class FileLock {
  public:
    // Opens (creating it as needed) `lockFile` and waits until this caller
    // holds it alone.
    [[nodiscard]] static Result<FileLock> acquire(const std::filesystem::path& lockFile);

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

  private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;  // closing it releases the lock
};

}  // namespace vellora
