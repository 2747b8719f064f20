// vellora-cli: the jukebox from a terminal. Each command lives in its own
// file; this file only picks one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

// One entry per command. `name` is matched against argv[1], `run` receives the words after it, and
// `summary` is the usage line.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
    const char* summary;
};

// This order is the order in which printUsage lists the commands.
constexpr Command kCommands[] = {
    {"search", vellora::cli::runSearch, "search NAME          look songs up by name"},
    {"request", vellora::cli::runRequest, "request TITLE URL    ask the server to play a song"},
    {"watch", vellora::cli::runWatch, "watch                print what the server announces"},
    {"history", vellora::cli::runHistory, "history              print the client's history"},
    {"favourites", vellora::cli::runFavourites,
     "favourites           print the client's favourites"},
};

void printUsage(std::FILE* out) {
    std::fputs("usage: vellora-cli COMMAND [OPTIONS]\n\ncommands:\n", out);
    for (const Command& c : kCommands) std::fprintf(out, "  %s\n", c.summary);
    std::fputs("\n'vellora-cli COMMAND --help' describes a command.\n", out);
}

}  // namespace

// "--help" and "--version" are recognised only as the first argument; they print to stdout and
// return 0. A missing or unknown command prints the usage to stderr and returns 2.
int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help") {
        printUsage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("vellora-cli %s\n", VELLORA_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        // The words from argv[2] onward become the command's arguments, and its return value
        // becomes the process's exit status.
        if (name == c.name) return c.run({argv + 2, argv + argc});
    }
    std::fprintf(stderr, "vellora-cli: unknown command '%s'\n", name.c_str());
    printUsage(stderr);
    return 2;
}
