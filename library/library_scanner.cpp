/*
 * Builds a SongIndex from a folder tree in two passes. walk collects audio files, .lrc files and
 * the best folder picture per folder into FolderContents. scanLibrary then turns each audio file
 * into a Song, attaching its lyrics and cover by path lookup, and reuses the previous index's
 * entry when the size and modification time match. Both passes check the stop token, and a stop
 * ends the scan with no index. When nothing differs, the previous index pointer itself is
 * returned.
 */
#include "library/library_scanner.h"

#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/base/result.h"
#include "library/audio_formats.h"
#include "library/cover_art.h"
#include "library/song_tags.h"
#include "library/text_decoding.h"

namespace vellora::library {
namespace fs = std::filesystem;
namespace {

// The size and time recorded during the walk are what the reuse test in scanLibrary compares
// against the previous entry.
struct FoundFile {
    fs::path file;
    uintmax_t size = 0;
    fs::file_time_type modified;
};

struct FolderContents {
    std::vector<FoundFile> audio;
    // A lyrics file by the path of its folder and stem, its extension left off,
    // so that "song.mp3" finds "song.LRC".
    std::unordered_map<std::string, fs::path> lyrics;
    // The best-ranked folder picture (folderCoverRank) by folder path.
    std::unordered_map<std::string, std::pair<int, std::shared_ptr<const fs::path>>> covers;
};

// "a/song.mp3" and "a/song.LRC" both give "a/song". The stems must still match exactly; only the
// extension's case is ignored, because lowerExtension is what recognises ".LRC".
std::string withoutExtension(const fs::path& file) {
    return (file.parent_path() / file.stem()).native();
}

// The files under `root`; an error when the walk failed or was stopped.
Result<FolderContents> walk(const fs::path& root, std::stop_token stop) {
    FolderContents found;
    std::error_code walkError;
    // Unreadable folders are skipped rather than failing the walk, and links to folders are not
    // descended into because follow_directory_symlink is not set.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                        walkError);
    // The first increment error ends the loop, and the check after the loop turns it into a
    // failure of the whole walk.
    for (; !walkError && it != fs::recursive_directory_iterator(); it.increment(walkError)) {
        if (stop.stop_requested()) return Error{"stopped"};
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        // A hidden folder is skipped together with everything under it, because its pending
        // recursion is cancelled.
        if (entry.path().filename().native().starts_with('.')) {
            if (entry.is_directory(entryError)) it.disable_recursion_pending();
            continue;
        }
        // Follows links to files; a dangling link or a special file is no song.
        if (!entry.is_regular_file(entryError)) continue;
        std::string extension = lowerExtension(entry.path().filename().native());
        if (extension == "lrc") {
            found.lyrics.emplace(withoutExtension(entry.path()), entry.path());
            continue;
        }
        // Lyrics and cover pictures are checked before the audio type, so they are never indexed
        // as songs. Only a strictly higher rank replaces the current best, so among equal ranks
        // the first one found stays.
        if (int rank = folderCoverRank(entry.path().filename().native()); rank > 0) {
            auto& best = found.covers[entry.path().parent_path().native()];
            if (rank > best.first) best = {rank, std::make_shared<const fs::path>(entry.path())};
            continue;
        }
        if (audioContentType(extension).empty()) continue;
        // last_write_time is asked only when file_size succeeded, and either failure drops the
        // file.
        FoundFile file{entry.path(), entry.file_size(entryError), {}};
        if (!entryError) file.modified = entry.last_write_time(entryError);
        if (entryError) continue;  // gone since the folder was read
        found.audio.push_back(std::move(file));
    }
    if (walkError) return Error{"cannot read " + root.string() + ": " + walkError.message()};
    return found;
}

}  // namespace

ScanResult scanLibrary(const fs::path& root, const std::shared_ptr<const SongIndex>& previous,
                       std::stop_token stop) {
    ScanResult result;
    Result<FolderContents> walked = walk(root, stop);
    if (!walked) {
        // A stopped scan has no index and nothing to report.
        if (!stop.stop_requested()) result.error = walked.error();
        return result;
    }
    FolderContents& found = *walked;

    // The keys are views into the previous index's paths, which stay valid because the caller's
    // shared_ptr keeps that index alive for this call.
    std::unordered_map<std::string_view, const Song*> known;
    if (previous) {
        known.reserve(previous->songs().size());
        for (const Song& song : previous->songs()) known.emplace(song.relativePath, &song);
    }

    // A different song count already means a new index. With the same count, a renamed or replaced
    // file misses the lookup below, so its tags are read and changed is set.
    bool changed = !previous || previous->songs().size() != found.audio.size();
    std::vector<Song> songs;
    songs.reserve(found.audio.size());
    for (FoundFile& file : found.audio) {
        // A stop here returns a result whose index is still null.
        if (stop.stop_requested()) return result;
        Song song;
        song.relativePath = decodeName(file.file.lexically_relative(root).generic_string());
        song.extension = lowerExtension(file.file.filename().native());
        song.size = file.size;
        song.modified = file.modified;
        if (auto lyrics = found.lyrics.find(withoutExtension(file.file));
            lyrics != found.lyrics.end()) {
            song.lyricsFile = lyrics->second;
        }
        if (auto cover = found.covers.find(file.file.parent_path().native());
            cover != found.covers.end()) {
            song.folderCover = cover->second.second;
        }
        auto before = known.find(song.relativePath);
        if (before != known.end() && before->second->size == song.size &&
            before->second->modified == song.modified) {
            song.title = before->second->title;
            song.artist = before->second->artist;
            song.durationMs = before->second->durationMs;
            song.embeddedCover = before->second->embeddedCover;
            const auto& coverBefore = before->second->folderCover;
            // The tags are reused, but a lyrics file or folder cover that appeared, vanished or
            // moved still counts as a change. Covers are compared by path value because every walk
            // makes new shared_ptrs.
            if (before->second->lyricsFile != song.lyricsFile ||
                !coverBefore != !song.folderCover ||
                (coverBefore && *coverBefore != *song.folderCover)) {
                changed = true;
            }
        } else {
            SongTags tags = readSongTags(file.file, decodeName(file.file.filename().native()));
            song.title = std::move(tags.title);
            song.artist = std::move(tags.artist);
            song.durationMs = tags.durationMs;
            song.embeddedCover = std::move(tags.coverExtension);
            changed = true;
        }
        song.file = std::move(file.file);
        songs.push_back(std::move(song));
    }
    // Returning previous unchanged lets rescanLoop detect "no change" by comparing pointers.
    result.index = changed ? std::make_shared<const SongIndex>(std::move(songs)) : previous;
    return result;
}

}  // namespace vellora::library
