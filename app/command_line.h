#pragma once
// The `corvix` command line: what to run and with which folders and files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvix::app {

// Where the host finds its folders and files when neither a flag nor the profile names them.
struct Defaults {
    std::filesystem::path content;   // built-in content folder
    std::filesystem::path data;      // the platform's persistent data folder
    std::filesystem::path appData;   // the application data folder
    std::filesystem::path settings;  // deployment settings file
};

// A folder flag wins over the profile's folder, which wins over the default.
struct RunOptions {
    std::optional<std::filesystem::path> content;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> appData;
    std::optional<std::filesystem::path> settings;
    std::optional<std::filesystem::path> profile;
    bool debug = false;
    bool quiet = false;
    // Batch mode: this many frames of `step` seconds each, as fast as possible; else real time.
    std::optional<long> frames;
    double step = 1.0 / 60.0;
};

struct ShowHelp {};
struct ShowVersion {};

// `corvix api`: print the registered script surface, or rewrite the generated parts of the documentation
// pages under a checkout.
struct ShowApi {
    std::optional<std::filesystem::path> updateDocs;
};

struct UsageError {
    std::string message;
};

using Command = std::variant<RunOptions, ShowHelp, ShowVersion, ShowApi, UsageError>;

// Parses the arguments after the program name.
Command ParseCommandLine(const std::vector<std::string_view>& args);

// The text of `corvix --help`.
std::string HelpText(const Defaults& defaults);

}  // namespace corvix::app
