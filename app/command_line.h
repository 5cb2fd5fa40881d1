#pragma once
// The `corvix` command line: what to run and with which folders and files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/devtest/devtest.h"

namespace Corvix::app {

// Where the host finds its folders and files when neither a flag nor the profile names them.
struct Defaults {
    std::filesystem::path content;   // built-in content folder
    std::filesystem::path data;      // the platform's persistent data folder
    std::filesystem::path appData;   // the application data folder
    std::filesystem::path settings;  // deployment settings file
};

// The most frames a child host of `corvix test` runs: its tests' deadlines end them long before.
inline constexpr long kTestFrameLimit = 60L * 60 * 10;

// A folder flag wins over the profile's folder, which wins over the default.
struct RunOptions {
    std::optional<std::filesystem::path> content;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> appData;
    std::optional<std::filesystem::path> settings;
    std::optional<std::filesystem::path> profile;
    // A development run: loose scripts from this folder, bundle mode off, publish mode Debug.
    std::optional<std::filesystem::path> scripts;
    bool debug = false;
    bool quiet = false;
    // Batch mode: this many frames of `step` seconds each, as fast as possible; else real time.
    std::optional<long> frames;
    double step = 1.0 / 60.0;
    // Drawing: a desktop window, and a PNG of the frame drawn after frame `snapshotFrame` (default: the
    // last of --frames, else the first), after which the run ends.
    bool window = false;
    std::optional<std::filesystem::path> snapshot;
    std::optional<long> snapshotFrame;
    // Set only in the child runs of `corvix test`: the one test file it runs.
    std::optional<devtest::TestFilePlan> testFile;
};

// `corvix test DIR`: every "*_test.lua" in DIR, each file in a child host of its own.
struct TestOptions {
    std::filesystem::path dir;
    std::string filter;  // only tests whose "<file stem>/<test name>" contains it
    std::optional<std::filesystem::path> junit;
    double step = 1.0 / 60.0;
    // Frames that differ from their reference pictures (or have none) become the references.
    bool updateSnapshots = false;
};

struct ShowHelp {};
struct ShowVersion {};

// `corvix new DIR`: write a small starting game into DIR.
struct NewGame {
    std::filesystem::path folder;
};

// `corvix api`: print the registered script surface, or rewrite the generated parts of the documentation
// pages under a checkout.
struct ShowApi {
    std::optional<std::filesystem::path> updateDocs;
};

struct UsageError {
    std::string message;
};

using Command = std::variant<RunOptions, TestOptions, ShowHelp, ShowVersion, NewGame, ShowApi, UsageError>;

// Parses the arguments after the program name.
Command ParseCommandLine(const std::vector<std::string_view>& args);

// The text of `corvix --help`.
std::string HelpText(const Defaults& defaults);

}  // namespace Corvix::app
