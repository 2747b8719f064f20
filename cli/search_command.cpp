// vellora-cli search: looks songs up through the search service and prints
// one page of results.
#include <cstdio>
#include <limits>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/net/default_ports.h"
#include "common/net/host_port.h"
#include "common/search/song_row_list.h"
#include "common/search/song_search.h"
#include "common/text/gbk_codec.h"
#include "common/text/tsv_field.h"

namespace vellora::cli {
namespace {

// The exit codes listed here are the ones runSearch returns: 0 once the service answered, 1 from
// failure, 2 from usageError.
constexpr const char* kHelp =
    "usage: vellora-cli search [--service HOST[:PORT]] [--source TEXT] [--page N] NAME\n"
    "\n"
    "Looks songs up by name and prints one page of results, one song a line:\n"
    "#, title, singer, lyrics, address and picture, separated by tabs. Rows\n"
    "are numbered as the window numbers them: page 2 from 11, and so on.\n"
    "  --service HOST[:PORT]  the search service (default 127.0.0.1:8082, the\n"
    "                         library service of a server on this machine;\n"
    "                         a HOST without a port is reached on port 80)\n"
    "  --source TEXT          QQ平台 (default), 网易, 酷狗, 酷我 or 虾米\n"
    "  --page N               the page of results, from 1 (default 1)\n"
    "Exits 0 when the service answered (even with no songs, which it says on\n"
    "stderr), 1 when it did not, 2 on bad arguments.\n";

// The buttons of a window; a terminal has none.
class NoButtons : public search::SearchButtons {
  public:
    // SongSearch switches the window's search and more buttons on and off; a terminal has nothing
    // to switch, so both calls do nothing.
    void setSearchEnabled(bool) override {}
    void setMoreEnabled(bool) override {}
};

}  // namespace

int runSearch(const std::vector<std::string>& args) {
    // No flag options are passed, so --source, --service and --page all take a value.
    Arguments parsed = parseArguments(args, {"--service", "--source", "--page"});
    if (parsed.flag("--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!parsed.error.empty()) return usageError("search", parsed.error);
    if (parsed.positional.size() != 1) return usageError("search", "needs one NAME");
    std::string service =
        parsed.value("--service").value_or("127.0.0.1:" + std::to_string(net::kLibraryPort));
    // Unlike request and watch, an empty host is refused here. A host without a port gets 80, so
    // "--service example" goes to port 80.
    auto hostPort = net::parseHostPort(service, 80);
    if (!hostPort || hostPort->host.empty()) {
        return usageError("search", "--service needs HOST or HOST:PORT");
    }
    // The source text is not checked against the help's list here; it is passed on, converted to
    // GBK.
    std::string sourceText = parsed.value("--source").value_or("QQ平台");
    // The page must also fit into an int, because SearchOutcome's page is an int; for example,
    // --page 3000000000 is a usage error.
    auto page = positiveNumber(parsed.value("--page").value_or("1"));
    if (!page || *page > std::numeric_limits<int>::max()) {
        return usageError("search", "--page needs a positive number");
    }

    // Numbered as the window's list numbers this page after the full pages
    // before it, so that "#" means the same in both.
    search::SongRowList list(static_cast<size_t>(*page - 1) * search::kSongsPerPage);
    NoButtons buttons;
    // The rows are read from list only after run has returned its outcome.
    search::SongSearch songSearch(service, list, buttons);
    search::SearchOutcome outcome = songSearch.run({
        .sourceText = text::utf8ToGbk(sourceText),
        .songName = text::utf8ToGbk(parsed.positional[0]),
        .page = static_cast<int>(*page),
    });
    // An answer with no songs still counts as answered and does not end up here.
    if (!outcome.answered) return failure("search", "no answer from " + service);
    for (const search::SongRow& row : list.rows()) {
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", text::gbkToTsvField(row.number).c_str(),
                    text::gbkToTsvField(row.title).c_str(), text::gbkToTsvField(row.singer).c_str(),
                    text::gbkToTsvField(row.lyrics).c_str(), text::gbkToTsvField(row.url).c_str(),
                    text::gbkToTsvField(row.picture).c_str());
    }
    // An empty answer prints nothing on stdout and still exits 0. The note goes to stderr and
    // quotes the name as it was typed, in UTF-8.
    if (list.rows().empty()) {
        std::fprintf(stderr, "vellora-cli search: no songs found for '%s'\n",
                     parsed.positional[0].c_str());
    }
    return 0;
}

}  // namespace vellora::cli
