#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/api_command.h"
#include "app/command_line.h"
#include "app/host_run.h"
#include "corvix/version.h"

namespace {

// Folders of a development checkout: the demo content built beside the program, persistent data in
// the user's data folder.
corvix::app::Defaults Defaults() {
    corvix::app::Defaults defaults;
    defaults.content = CORVIX_DEMO_CONTENT;
    defaults.appData = CORVIX_DEMO_APP_DATA;
    defaults.settings = CORVIX_DEMO_SETTINGS;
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto defaults = Defaults();
    const auto command = corvix::app::ParseCommandLine(args);
    if (std::holds_alternative<corvix::app::ShowHelp>(command)) {
        std::fputs(corvix::app::HelpText(defaults).c_str(), stdout);
        return 0;
    }
    if (std::holds_alternative<corvix::app::ShowVersion>(command)) {
        std::printf("corvix %s\n", CORVIX_VERSION);
        return 0;
    }
    if (const auto* api = std::get_if<corvix::app::ShowApi>(&command)) {
        if (api->updateDocs) return corvix::app::UpdateDocs(*api->updateDocs) ? 0 : 1;
        std::fputs(corvix::app::ApiText().c_str(), stdout);
        return 0;
    }
    if (auto* error = std::get_if<corvix::app::UsageError>(&command)) {
        std::fprintf(stderr, "corvix: %s\n", error->message.c_str());
        return 2;
    }
    return corvix::app::RunHost(std::get<corvix::app::RunOptions>(command), defaults);
}
