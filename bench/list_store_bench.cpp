// One edit of a history file of N rows through SongListStore (lock, re-read,
// save to a temporary file, fsync, rename) against a bare
// save (truncate and write the file, no sync), in the same
// run: what keeping the stored list safe costs the window's thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "client/song_list_store.h"

namespace {

using vellora::client::encodeSongList;
using vellora::client::SongListStore;
using vellora::client::SongRow;

std::vector<SongRow> rows(size_t count) {
    std::vector<SongRow> list;
    for (size_t i = 0; i < count; ++i) {
        list.push_back({std::to_string(i + 1), "\xC7\xE7\xCC\xEC " + std::to_string(i),
                        "\xD6\xDC\xBD\xDC\xC2\xD7",
                        "http://192.168.1.5:8082/music/song/" + std::to_string(i) + ".mp3", "",
                        ""});
    }
    return list;
}

std::filesystem::path freshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellora-bench-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Appends a row and removes it again, so the file keeps N rows: two edits.
void BM_StoreEdit(benchmark::State& state) {
    std::filesystem::path folder = freshFolder();
    std::filesystem::path file = folder / "list.dta";
    std::string bytes = encodeSongList(rows(static_cast<size_t>(state.range(0))));
    if (!vellora::replaceFileContents(file, bytes)) std::abort();
    SongListStore store(file);
    for (auto _ : state) {
        auto added = store.append("t", "s", "u");
        if (!added) std::abort();
        auto removed = store.remove(added->back());
        if (!removed) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    std::filesystem::remove_all(folder);
}

// The bare save: encode the list in memory, truncate the file, write it.
void BM_BareSave(benchmark::State& state) {
    std::filesystem::path folder = freshFolder();
    std::filesystem::path file = folder / "list.dta";
    std::vector<SongRow> list = rows(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (int edit = 0; edit < 2; ++edit) {
            std::string bytes = encodeSongList(list);
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) < 0) std::abort();
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_StoreEdit)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSave)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
