/*
 * replaceFileContents writes a hidden temporary file beside the target, gives it the mode, syncs
 * it, optionally runs the seam, renames it into place and syncs the directory. readWholeFile reads
 * to the end in 64 KiB chunks and treats a missing file as empty. why() builds every error
 * message.
 */
#include "common/base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/base/unique_fd.h"

namespace vellora {
namespace {

std::string why(const std::string& what, const std::filesystem::path& file, int error) {
    return what + " " + file.string() + ": " + std::strerror(error);
}

Status writeAll(int fd, std::string_view bytes, const std::filesystem::path& file) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a full disk, so the loop cannot spin forever.
        if (n <= 0) return Error{why("cannot write", file, n < 0 ? errno : ENOSPC)};
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// The rename is only durable once the directory entry is on the disk too.
void syncDirectory(const std::filesystem::path& directory) {
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

}  // namespace

Status replaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                           const BeforeRename& beforeRename) {
    std::filesystem::path directory = file.parent_path();
    // A bare file name has no parent; "." keeps the temporary file in the same directory as the
    // target.
    if (directory.empty()) directory = ".";
    // For "dir/list.dta" this gives "dir/.list.dta.XXXXXX". mkostemp overwrites the X's inside
    // pattern's own buffer, so pattern ends up holding the real name.
    std::string pattern = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return Error{why("cannot create a file in", directory, errno)};
    std::filesystem::path temporary = pattern;
    // Every failure after the temporary file exists removes it.
    auto fail = [&](Status status) {
        ::unlink(temporary.c_str());
        return status;
    };

    struct stat old {};
    // Keeps all permission bits of an existing file, or uses 0644 for a new one, whatever mode
    // mkostemp gave the temporary file.
    mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0)
        return fail(Error{why("cannot set mode of", temporary, errno)});
    if (Status written = writeAll(fd.get(), bytes, temporary); !written) return fail(written);
    // The data is synced before the rename, so after a crash the name never points at unwritten
    // bytes.
    if (::fsync(fd.get()) != 0) return fail(Error{why("cannot sync", temporary, errno)});
    if (beforeRename) {
        if (Status go = beforeRename(temporary); !go) return fail(go);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        return fail(Error{why("cannot replace", file, errno)});
    }
    // Its outcome is not reported: the rename has already taken place.
    syncDirectory(directory);
    return {};
}

Result<std::string> readWholeFile(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing file reads as empty, which decodeSongList turns into no rows.
        if (errno == ENOENT) return std::string();
        return Error{why("cannot open", file, errno)};
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{why("cannot read", file, errno)};
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace vellora
