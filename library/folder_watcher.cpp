/*
 * Watches every folder under a library root that is not hidden, using inotify, and turns the event
 * stream into one change verdict per burst. open refuses network file systems, creates the inotify
 * descriptor and an eventfd, and watches the tree. folders_ maps each watch descriptor to its
 * path, so that event names resolve to full paths. waitForChange polls both descriptors and reads
 * events until one counts as a change. It then keeps reading while events arrive within kQuiet,
 * for at most kGatherAtMost. A stop writes to the eventfd from the stop callback, which wakes the
 * poll.
 */
#include "library/folder_watcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

namespace vellora::library {
namespace fs = std::filesystem;
namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a folder, and IN_DONT_FOLLOW keeps a watch
// off symlinks. IN_EXCL_UNLINK drops events from children that were already unlinked.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// A burst of events (a folder copied in) ends when none came for kQuiet;
// a steady stream is rescanned after kGatherAtMost all the same, so that a
// new song becomes searchable within a couple of seconds.
constexpr auto kQuiet = std::chrono::milliseconds(150);
constexpr auto kGatherAtMost = std::chrono::milliseconds(600);

// File systems whose folders report no changes made by other machines.
const char* networkFileSystem(const fs::path& root) {
    struct statfs info {};
    if (::statfs(root.c_str(), &info) != 0) return nullptr;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969:  // NFS
            return "NFS";
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
            return "SMB";
        default:
            return nullptr;
    }
}

bool isHidden(std::string_view name) {
    return name.starts_with('.');
}

}  // namespace

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::open(const fs::path& root) {
    if (const char* network = networkFileSystem(root)) {
        return Error{std::string("the folder is on ") + network +
                     ", which tells this machine of no changes made by others"};
    }
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify) return Error{std::string("no inotify instance: ") + std::strerror(errno)};
    UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake) return Error{std::string("no eventfd: ") + std::strerror(errno)};
    std::unique_ptr<FolderWatcher> watcher(
        new FolderWatcher(root, std::move(inotify), std::move(wake)));
    if (Status watched = watcher->watchTree(root); !watched) return Error{watched.error()};
    // watchFolder reports success even when the root itself could not be watched, so a missing or
    // unreadable root is caught here.
    if (watcher->rootWatch_ < 0) return Error{"cannot watch " + root.string()};
    return watcher;
}

FolderWatcher::FolderWatcher(const fs::path& root, UniqueFd inotify, UniqueFd wake)
    : root_(root), inotify_(std::move(inotify)), wake_(std::move(wake)) {}

Status FolderWatcher::watchFolder(const fs::path& folder) {
    int watch = ::inotify_add_watch(inotify_.get(), folder.c_str(), kFolderEvents);
    if (watch < 0) {
        if (errno == ENOSPC) {
            return Error{"the inotify watch limit (fs.inotify.max_user_watches) is reached"};
        }
        return {};  // gone or unreadable: the scan skips it as well
    }
    // inotify returns the same descriptor for a folder it already watches, so rewatching the tree
    // after an overflow only refreshes the stored path.
    folders_[watch] = folder;  // a folder moved within the tree keeps its watch
    if (folder == root_) rootWatch_ = watch;
    return {};
}

Status FolderWatcher::watchTree(const fs::path& folder) {
    if (Status watched = watchFolder(folder); !watched) return watched;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        // Symlinked folders are skipped, and the iterator does not follow them either.
        if (!it->is_directory(entryError) || it->is_symlink(entryError)) continue;
        if (isHidden(it->path().filename().native())) {
            it.disable_recursion_pending();
            continue;
        }
        if (Status watched = watchFolder(it->path()); !watched) return watched;
    }
    return {};  // a walk cut short by a vanishing folder watches what it saw
}

void FolderWatcher::unwatchTree(const fs::path& folder) {
    for (auto it = folders_.begin(); it != folders_.end();) {
        // This is a prefix test by path components: unwatching /m/a removes /m/a and /m/a/b but
        // keeps /m/ab.
        auto [outside, _] =
            std::mismatch(folder.begin(), folder.end(), it->second.begin(), it->second.end());
        if (outside == folder.end()) {
            ::inotify_rm_watch(inotify_.get(), it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

Result<bool> FolderWatcher::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool changed = false;
    for (;;) {
        ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so reading repeats until the kernel queue is empty.
        if (got <= 0) return changed;  // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, folders created among them too.
                if (Status watched = watchTree(root_); !watched) return Error{watched.error()};
                changed = true;
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (event->mask & IN_IGNORED) {
                // IN_IGNORED arrives when a watch ends, because the folder was deleted or its
                // watch removed. Losing the root ends watching.
                if (event->wd == rootWatch_) return Error{"the folder was removed"};
                if (folder != folders_.end()) folders_.erase(folder);
                continue;
            }
            // An event without a name concerns the watched folder itself and is not a change.
            if (folder == folders_.end() || event->len == 0 || isHidden(event->name)) continue;
            fs::path path = folder->second / event->name;
            if (event->mask & IN_ISDIR) {
                // A folder moved away loses the watches on it and below it. A folder moved or
                // created in is walked, since files may already lie in it.
                if (event->mask & IN_MOVED_FROM) unwatchTree(path);
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    if (Status watched = watchTree(path); !watched) return Error{watched.error()};
                }
                changed = true;
            } else if (!(event->mask & IN_CREATE)) {
                // A created file is read once it is closed after writing.
                changed = true;
            }
        }
    }
}

bool FolderWatcher::waitReadable(int timeoutMs) {
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
        int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // True only when inotify has data and the eventfd has not been written. A timeout makes
        // poll return 0, which gives false.
        return ready > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & POLLIN);
    }
}

Result<FolderWatcher::Wait> FolderWatcher::waitForChange(std::stop_token stop) {
    // The callback runs on the thread that requests the stop, or here at once if the stop is
    // already requested. Its eventfd write wakes the poll.
    std::stop_callback wakeOnStop(stop, [this] {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    });
    for (;;) {
        // -1 waits with no timeout. A round of events with no change in it, such as a file just
        // created, loops back to wait.
        if (stop.stop_requested() || !waitReadable(-1)) return Wait::Stopped;
        Result<bool> changed = readEvents();
        if (!changed) return Error{changed.error()};
        if (*changed) break;
    }
    auto until = std::chrono::steady_clock::now() + kGatherAtMost;
    // Example: events every 100 ms keep this loop going until 600 ms have passed, while a 150 ms
    // silence ends it sooner.
    while (std::chrono::steady_clock::now() < until &&
           waitReadable(static_cast<int>(kQuiet.count()))) {
        if (Result<bool> more = readEvents(); !more) return Error{more.error()};
    }
    // A stop during gathering ends the loop through waitReadable and is reported as Stopped rather
    // than as a change.
    return stop.stop_requested() ? Wait::Stopped : Wait::Changed;
}

}  // namespace vellora::library
