// FolderWatcher: learns from the kernel (inotify) when anything under a
// library folder may have changed, so that the folder is rescanned then and
// only then, instead of on a timer.
//
// Every folder under the root that is not hidden is watched, folders created
// or moved in later as well. What counts as a change: a file closed after
// writing (a file still being copied is not read), a file or folder moved in
// or out, a file or folder deleted, a folder created. A queue overflow in
// the kernel counts as a change too, and every folder is watched again.
//
// Where inotify cannot serve, open() or waitForChange() says why and the
// caller rescans on a timer instead: no inotify instance to be had, the
// per-user watch limit reached, a network file system (NFS, SMB), whose
// folders send no events for changes made by other machines, or the root
// folder removed.
//
// Threads: belongs to one thread (the library service's rescan thread);
// only the stop token of waitForChange() is set from another.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "common/base/result.h"
#include "common/base/unique_fd.h"

namespace vellora::library {

class FolderWatcher {
  public:
    enum class Wait { Changed, Stopped };

    [[nodiscard]] static Result<std::unique_ptr<FolderWatcher>> open(
        const std::filesystem::path& root);

    // Blocks until something changed or `stop` is set. After the first
    // change it waits for a short quiet moment (bounded), so that a folder
    // of songs copied in gives one rescan, not one per file. An error when
    // the folder can be watched no longer.
    [[nodiscard]] Result<Wait> waitForChange(std::stop_token stop);

  private:
    FolderWatcher(const std::filesystem::path& root, UniqueFd inotify, UniqueFd wake);
    // Watches `folder` and the folders under it that are not hidden. Only
    // running out of watches is an error: a folder that vanished meanwhile
    // or cannot be read is skipped.
    Status watchTree(const std::filesystem::path& folder);
    Status watchFolder(const std::filesystem::path& folder);
    void unwatchTree(const std::filesystem::path& folder);
    // Reads the pending events; true when one of them is a change.
    Result<bool> readEvents();
    // Waits for an event or the stop token; false when stopped (or
    // `timeoutMs` passed, when not negative).
    bool waitReadable(int timeoutMs);

    std::filesystem::path root_;
    UniqueFd inotify_;
    UniqueFd wake_;  // an eventfd the stop token's callback writes to
    int rootWatch_ = -1;
    std::unordered_map<int, std::filesystem::path> folders_;  // watch -> folder
};

}  // namespace vellora::library
