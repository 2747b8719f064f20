// Where a program keeps its files: the client its config.ini and two list
// files, the server its operator.key.
//
// 1. `--data-dir DIR` when given;
// 2. else the program's own directory when a config.ini already sits there
//    (a portable install, carried around with its settings);
// 3. else $XDG_CONFIG_HOME/vellora, or ~/.config/vellora when
//    XDG_CONFIG_HOME is unset, empty or relative.
// The chosen directory is created when missing. Writing beside the program
// whenever its directory is writable would put user files into an installed
// program's folder when run as root, so that needs the config.ini to be
// there already.
//
// Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/base/result.h"

namespace vellora {

// Everything the choice depends on, so that a test can give its own.
struct DataDirectoryInputs {
    std::optional<std::filesystem::path> option;  // --data-dir
    std::filesystem::path programDirectory;       // empty when unknown
    std::optional<std::string> xdgConfigHome;     // $XDG_CONFIG_HOME
    std::optional<std::string> home;              // $HOME
};

// The inputs of this process: its executable's directory and environment.
DataDirectoryInputs dataDirectoryInputs(std::optional<std::filesystem::path> option);

// The directory, created; an error when none can be named or created.
[[nodiscard]] Result<std::filesystem::path> chooseDataDirectory(const DataDirectoryInputs& inputs);

}  // namespace vellora
