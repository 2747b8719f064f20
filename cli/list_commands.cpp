// vellora-cli history and favourites: print the client's stored lists.
#include <cstdio>
#include <optional>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "client/song_lists.h"
#include "common/base/data_directory.h"
#include "common/text/tsv_field.h"

namespace vellora::cli {
namespace {

// Shared help text for history and favourites. It is printed after each command's own usage line.
constexpr const char* kHelpTail =
    "One row a line, its six columns separated by tabs: #, title, singer,\n"
    "lrc (where these lists keep the song's address), url, pic.\n"
    "  --data-dir DIR   the client's data directory (default: the programs'\n"
    "                   directory when a config.ini is there, else\n"
    "                   $XDG_CONFIG_HOME/vellora)\n";

// `list` is a pointer to a member of SongLists that picks which store to read, so history and
// favourites share this one body.
int printList(const char* command, const char* fileName, const std::vector<std::string>& args,
              const client::SongListStore& (client::SongLists::*list)() const) {
    Arguments parsed = parseArguments(args, {"--data-dir"});
    // Help is checked before the parse error, so "--help" still prints the usage when other
    // arguments are bad.
    if (parsed.flag("--help")) {
        std::printf("usage: vellora-cli %s [--data-dir DIR]\n\nPrints the client's %s.\n%s",
                    command, fileName, kHelpTail);
        return 0;
    }
    if (!parsed.error.empty()) return usageError(command, parsed.error);
    if (!parsed.positional.empty()) return usageError(command, "takes no arguments");
    auto option = parsed.value("--data-dir");
    // When --data-dir is not given, nullopt is passed on, so the directory is chosen in the
    // default way that kHelpTail describes.
    Result<std::filesystem::path> directory = chooseDataDirectory(
        dataDirectoryInputs(option ? std::optional<std::filesystem::path>(*option) : std::nullopt));
    if (!directory) return failure(command, directory.error());
    client::SongLists lists(*directory);
    // A load that fails becomes exit status 1, with the store's error text.
    Result<std::vector<client::SongRow>> rows = (lists.*list)().load();
    if (!rows) return failure(command, rows.error());
    for (const client::SongRow& row : *rows) {
        std::string line;
        // The cells come in the column order the help lists. A tab goes before every cell except
        // the first, which is told apart by comparing its address with &row.number.
        for (const std::string* cell :
             {&row.number, &row.title, &row.singer, &row.lyrics, &row.url, &row.picture}) {
            if (cell != &row.number) line += '\t';
            // Each cell is written through text::gbkToTsvField before it is added to the line.
            line += text::gbkToTsvField(*cell);
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace

int runHistory(const std::vector<std::string>& args) {
    // The quoted file name appears only in the help text; loading is done by the member function
    // passed in.
    return printList("history", "history (\"已点歌曲.dta\")", args, &client::SongLists::history);
}

int runFavourites(const std::vector<std::string>& args) {
    return printList("favourites", "favourites (\"收藏歌曲.dta\")", args,
                     &client::SongLists::favourites);
}

}  // namespace vellora::cli
