// The commands of vellora-cli. Each takes the arguments after its name and
// returns the process's exit status: 0 done, 1 failed, 2 bad arguments.
#pragma once

#include <string>
#include <vector>

namespace vellora::cli {

int runFavourites(const std::vector<std::string>& args);
int runHistory(const std::vector<std::string>& args);
int runRequest(const std::vector<std::string>& args);
int runSearch(const std::vector<std::string>& args);
int runWatch(const std::vector<std::string>& args);

}  // namespace vellora::cli
