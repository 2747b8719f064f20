/*
 * Gathers this process's inputs: the program's directory from /proc/self/exe, plus XDG_CONFIG_HOME
 * and HOME. chooseDataDirectory then picks the data directory from those inputs and creates it.
 * Because the choice depends only on DataDirectoryInputs, a test can run it without touching the
 * environment.
 */
#include "common/base/data_directory.h"

#include <cstdlib>
#include <system_error>

namespace vellora {
namespace {

// A config.ini beside the program marks a portable install.
constexpr const char* kPortableMarker = "config.ini";

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

DataDirectoryInputs dataDirectoryInputs(std::optional<std::filesystem::path> option) {
    DataDirectoryInputs inputs;
    inputs.option = std::move(option);
    std::error_code ec;
    // If the link cannot be read, programDirectory stays empty and the portable check is skipped.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) inputs.programDirectory = program.parent_path();
    inputs.xdgConfigHome = environment("XDG_CONFIG_HOME");
    inputs.home = environment("HOME");
    return inputs;
}

Result<std::filesystem::path> chooseDataDirectory(const DataDirectoryInputs& inputs) {
    std::error_code ec;
    std::filesystem::path directory;
    if (inputs.option) {
        // The option is taken as given, relative or not.
        directory = *inputs.option;
    } else if (!inputs.programDirectory.empty() &&
               std::filesystem::is_regular_file(inputs.programDirectory / kPortableMarker, ec)) {
        // Returned without creating it: it already holds config.ini.
        return inputs.programDirectory;
    } else if (inputs.xdgConfigHome && std::filesystem::path(*inputs.xdgConfigHome).is_absolute()) {
        // A relative XDG_CONFIG_HOME is invalid and to be ignored.
        directory = std::filesystem::path(*inputs.xdgConfigHome) / "vellora";
    } else if (inputs.home && !inputs.home->empty()) {
        // Reached when XDG_CONFIG_HOME is unset, empty or relative; an empty HOME counts as unset.
        directory = std::filesystem::path(*inputs.home) / ".config" / "vellora";
    } else {
        return Error{"no data directory: neither XDG_CONFIG_HOME nor HOME is set"};
    }
    // Only an empty --data-dir can get here.
    if (directory.empty()) return Error{"the data directory is empty"};
    std::filesystem::create_directories(directory, ec);
    // is_directory also rejects a path that exists as something other than a directory.
    if (ec || !std::filesystem::is_directory(directory, ec)) {
        return Error{"cannot create the data directory " + directory.string() +
                     (ec ? ": " + ec.message() : "")};
    }
    return directory;
}

}  // namespace vellora
