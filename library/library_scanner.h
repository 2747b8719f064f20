// Walking a library folder into a SongIndex.
//
// Runs on the caller's thread (the service's rescan thread) and keeps no
// state between calls; the previous index carries what an incremental
// rescan needs.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "library/song_index.h"

namespace vellora::library {

struct ScanResult {
    // The new index; `previous` itself when no file changed; null when the
    // scan was stopped or failed.
    std::shared_ptr<const SongIndex> index;
    std::string error;  // why the scan failed, else empty
};

// Indexes every audio file (see audio_formats.h) under `root`, in nested
// folders too, skipping hidden files and folders (names starting with ".")
// and not following links to folders, so a link loop cannot trap the walk.
// A file whose size and modification time match its entry in `previous`
// keeps that entry without its tags being read again. A sidecar lyrics file
// is the song's name with the extension .lrc (in any case), in its folder;
// a folder cover is cover.jpg or folder.jpg (folderCoverRank) in its folder.
//
// A walk that fails part way (a folder vanishing under it) is a failure, not
// a smaller library; the caller keeps its index and tries again later.
ScanResult scanLibrary(const std::filesystem::path& root,
                       const std::shared_ptr<const SongIndex>& previous, std::stop_token stop);

}  // namespace vellora::library
