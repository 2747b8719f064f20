/*
 * Opens the lock file and waits in flock until the lock is exclusive. The descriptor then moves
 * into the FileLock, so the lock lasts exactly as long as that object.
 */
#include "common/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vellora {

Result<FileLock> FileLock::acquire(const std::filesystem::path& lockFile) {
    UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) {
        return Error{"cannot open " + lockFile.string() + ": " + std::strerror(errno)};
    }
    // Retries when a signal interrupts the wait; on any other error the UniqueFd closes the file.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Error{"cannot lock " + lockFile.string() + ": " + std::strerror(errno)};
        }
    }
    return FileLock(std::move(fd));
}

}  // namespace vellora
