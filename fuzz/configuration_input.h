#pragma once
// The configuration files (the built-in "AppConst" template and the deployment settings) are read from
// disk, so their fuzz targets write each input to a file of a folder of their own first.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/startup/app_const.h"

namespace corvix_fuzz {

enum class ConfigurationFile { Template, Settings };

// Loads the input as that file (the other one absent) and forgets the configuration again. A refusal
// names the file.
inline void LoadConfigurationInput(const std::uint8_t* data, std::size_t size, ConfigurationFile which) {
    // Removed when the run ends.
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("corvix-fuzz-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } scratch;
    const std::filesystem::path& folder = scratch.path;
    const std::filesystem::path file = folder / "input.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const bool asTemplate = which == ConfigurationFile::Template;
    const std::optional<std::string> error = Corvix::AppConst::LoadConfiguration(
        asTemplate ? file : folder / "absent.json", asTemplate ? "" : file);
    if (error && !error->starts_with(file.string() + ": ")) std::abort();
    Corvix::AppConst::ResetConfiguration();
}

}  // namespace corvix_fuzz
