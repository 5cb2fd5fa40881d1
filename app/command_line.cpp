#include "app/command_line.h"

#include <charconv>
#include <cmath>

namespace corvix::app {
namespace {

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Command ParseApi(const std::vector<std::string_view>& args) {
    if (args.size() == 1) return ShowApi{};
    if (args[1] == "--update-docs") {
        if (args.size() != 3 || args[2].empty())
            return UsageError{"--update-docs needs the checkout's folder"};
        return ShowApi{std::filesystem::path(args[2])};
    }
    return UsageError{"unknown flag \"" + std::string(args[1]) + "\" for api"};
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string_view>& args) {
    if (args.empty()) return UsageError{"no command given (try `corvix --help`)"};
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return ShowHelp{};
    if (args[0] == "--version") return ShowVersion{};
    if (args[0] == "api") return ParseApi(args);
    if (args[0] != "run") return UsageError{"unknown command \"" + std::string(args[0]) + "\""};

    RunOptions options;
    bool stepGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view flag = args[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (flag == "--help" || flag == "-h") return ShowHelp{};
        if (flag == "--debug") {
            options.debug = true;
        } else if (flag == "--quiet") {
            options.quiet = true;
        } else if (flag == "--content" || flag == "--data" || flag == "--app-data" || flag == "--settings" ||
                   flag == "--profile") {
            auto text = value();
            if (!text || text->empty()) return UsageError{std::string(flag) + " needs a path"};
            std::filesystem::path path(*text);
            if (flag == "--content") options.content = path;
            if (flag == "--data") options.data = path;
            if (flag == "--app-data") options.appData = path;
            if (flag == "--settings") options.settings = path;
            if (flag == "--profile") options.profile = path;
        } else if (flag == "--frames") {
            auto text = value();
            auto frames = text ? ParseNumber<long>(*text) : std::nullopt;
            if (!frames || *frames < 0) return UsageError{"--frames needs a count of 0 or more"};
            options.frames = *frames;
        } else if (flag == "--step") {
            auto text = value();
            auto step = text ? ParseNumber<double>(*text) : std::nullopt;
            if (!step || !std::isfinite(*step) || *step <= 0)
                return UsageError{"--step needs seconds above 0"};
            options.step = *step;
            stepGiven = true;
        } else {
            return UsageError{"unknown flag \"" + std::string(flag) + "\""};
        }
    }
    if (stepGiven && !options.frames) return UsageError{"--step is only meaningful with --frames"};
    return options;
}

std::string HelpText(const Defaults& defaults) {
    return "usage: corvix run [flags]\n"
           "       corvix api [--update-docs CHECKOUT]\n"
           "       corvix --help | --version\n"
           "\n"
           "Runs the host: builds the start scene (the start-up component and the \"GameManager\" object)\n"
           "and runs the frame loop at the target frame rate until interrupted (Ctrl-C stops cleanly).\n"
           "\n"
           "flags:\n"
           "  --content DIR     built-in content folder (default: " +
           defaults.content.string() +
           ")\n"
           "  --data DIR        the platform's persistent data folder (default: " +
           defaults.data.string() +
           ")\n"
           "  --app-data DIR    the application data folder; a development build reads scripts from\n"
           "                    DIR/Corvix/Lua (default: " +
           defaults.appData.string() +
           ")\n"
           "  --settings FILE   deployment settings: server addresses and service keys (default: " +
           defaults.settings.string() +
           ")\n"
           "  --profile FILE    device profile (JSON; see docs/device-profile.md); default: the desktop "
           "one.\n"
           "                    Folder flags win over the profile's folders, which win over the defaults.\n"
           "  --debug           publish mode Debug (no extraction, loose script files)\n"
           "  --frames N        run N frames as fast as possible, then shut down cleanly\n"
           "  --step S          seconds per frame with --frames (default 1/60)\n"
           "  --quiet           do not echo log lines to stderr (they are \"<type>: <text>\" otherwise)\n"
           "\n"
           "`corvix api` prints every class, member and enum the host registers for scripts and templates;\n"
           "with --update-docs it rewrites the generated parts of CHECKOUT/docs/lua-api.md and\n"
           "CHECKOUT/docs/content-format.md instead.\n";
}

}  // namespace corvix::app
