/*
 * Parses the command line once, hands the resulting command to the code that carries it out and
 * turns the outcome into the exit code. Requested text goes to stdout, errors to stderr behind the
 * prefix "corvix: ". The default folders are worked out before parsing, because both the help text
 * and the host run need them.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/api_command.h"
#include "app/command_line.h"
#include "app/host_run.h"
#include "app/new_game.h"
#include "app/test_runner.h"
#include "corvix/version.h"

namespace {

// Folders of a development checkout: the demo content built beside the program, persistent data in
// the user's data folder.
Corvix::app::Defaults Defaults() {
    Corvix::app::Defaults defaults;
    defaults.content = CORVIX_DEMO_CONTENT;
    defaults.appData = CORVIX_DEMO_APP_DATA;
    defaults.settings = CORVIX_DEMO_SETTINGS;
    // A variable that is set but empty counts as unset. With XDG_DATA_HOME empty and HOME=/home/u
    // the data folder is /home/u/.local/share/corvix; with neither, it lies under the system's
    // temporary folder.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg) {
        defaults.data = std::filesystem::path(xdg) / "corvix";
    } else if (home && *home) {
        defaults.data = std::filesystem::path(home) / ".local" / "share" / "corvix";
    } else {
        defaults.data = std::filesystem::temp_directory_path() / "corvix-data";
    }
    return defaults;
}

int NewGame(const Corvix::app::NewGame& game) {
    if (auto error = Corvix::app::WriteNewGame(game.folder)) {
        std::fprintf(stderr, "corvix: %s\n", error->c_str());
        return 1;
    }
    const std::string readme = (game.folder / "README.md").string();
    std::printf("corvix: wrote a new game into %s; %s tells how to build and run it\n", game.folder.c_str(),
                readme.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name. The views point into argv, which lives as long as main does.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto defaults = Defaults();
    const auto command = Corvix::app::ParseCommandLine(args);
    if (std::holds_alternative<Corvix::app::ShowHelp>(command)) {
        std::fputs(Corvix::app::HelpText(defaults).c_str(), stdout);
        return 0;
    }
    if (std::holds_alternative<Corvix::app::ShowVersion>(command)) {
        std::printf("corvix %s\n", CORVIX_VERSION);
        return 0;
    }
    if (auto* game = std::get_if<Corvix::app::NewGame>(&command)) return NewGame(*game);
    if (const auto* api = std::get_if<Corvix::app::ShowApi>(&command)) {
        if (api->updateDocs) return Corvix::app::UpdateDocs(*api->updateDocs) ? 0 : 1;
        std::fputs(Corvix::app::ApiText().c_str(), stdout);
        return 0;
    }
    if (auto* error = std::get_if<Corvix::app::UsageError>(&command)) {
        std::fprintf(stderr, "corvix: %s\n", error->message.c_str());
        // Exit code 2 marks a wrong command line; in this function a well-formed command that
        // fails answers 1.
        return 2;
    }
    if (auto* tests = std::get_if<Corvix::app::TestOptions>(&command)) {
        std::error_code ec;
        // The kernel's link gives the path of the running program whatever argv[0] holds; RunTests
        // starts that path again for its test files.
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            std::fprintf(stderr, "corvix: cannot find its own program: %s\n", ec.message().c_str());
            return 1;
        }
        return Corvix::app::RunTests(*tests, self);
    }
    // std::get throws for any other alternative, so a new command type needs its own branch above.
    return Corvix::app::RunHost(std::get<Corvix::app::RunOptions>(command), defaults);
}
