/*
 * Loads the operator key from its file in the data directory or creates it, and checks an
 * Authorization header against it. loadOrMakeOperatorKey loops. It opens the file and hands it to
 * readKey, or on ENOENT it writes a new key to a temporary file and links it into place. It goes
 * round again when another process linked first.
 */
#include "web/operator_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/base/random_hex.h"
#include "common/base/unique_fd.h"

namespace vellora::web {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr std::string_view kBearer = "Bearer ";

bool isKey(std::string_view text) {
    if (text.size() != 2 * kKeyBytes) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string failure(const std::string& what, const std::filesystem::path& file) {
    // Reads errno, so it must be called before anything else can change it.
    return what + " " + file.string() + ": " + std::strerror(errno);
}

Result<std::string> readKey(const std::filesystem::path& file, UniqueFd fd) {
    // Whoever made it, the key is for the owner's eyes only.
    ::fchmod(fd.get(), 0600);
    // Room for 64 digits, a newline and one byte more. A file longer than a key line reads as more
    // than 64 characters and is refused.
    char bytes[2 * kKeyBytes + 2];
    ssize_t got = ::read(fd.get(), bytes, sizeof bytes);
    if (got < 0) return Error{failure("cannot read", file)};
    std::string_view text(bytes, static_cast<size_t>(got));
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (!isKey(text)) {
        return Error{file.string() +
                     " holds no operator key (64 hex digits); remove it for a new one"};
    }
    return std::string(text);
}

}  // namespace

Result<std::string> loadOrMakeOperatorKey(const std::filesystem::path& directory) {
    std::filesystem::path file = directory / kOperatorKeyFile;
    for (;;) {
        // O_NOFOLLOW makes a symlink at that name fail with an error other than ENOENT, which is
        // reported rather than replaced.
        UniqueFd existing(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (existing) return readKey(file, std::move(existing));
        if (errno != ENOENT) return Error{failure("cannot open", file)};
        // Made whole under a temporary name and linked in place: a reader
        // never sees half a key, and of two servers starting at once one
        // key wins and both use it.
        std::string key = randomHex(kKeyBytes);
        std::string line = key + "\n";
        std::filesystem::path temporary = file;
        temporary += ".new-" + randomHex(4);
        // O_EXCL refuses an existing file, so a leftover temporary is never written through.
        UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) return Error{failure("cannot create", temporary)};
        bool written =
            ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
            ::fsync(fd.get()) == 0;
        int linked = written ? ::link(temporary.c_str(), file.c_str()) : -1;
        // Saved before unlink, which may set errno itself.
        int linkError = errno;
        ::unlink(temporary.c_str());
        if (!written) return Error{failure("cannot write", temporary)};
        if (linked == 0) return key;
        if (linkError != EEXIST) {
            errno = linkError;
            return Error{failure("cannot create", file)};
        }
        // Another start made it first: read that one.
    }
}

bool carriesOperatorKey(std::string_view authorization, std::string_view key) {
    // The prefix is matched exactly, including its case and the single space.
    if (key.empty() || !authorization.starts_with(kBearer)) return false;
    std::string_view given = authorization.substr(kBearer.size());
    if (given.size() != key.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        // Every byte is compared whatever the earlier ones held; any difference leaves a bit set.
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    }
    return difference == 0;
}

}  // namespace vellora::web
