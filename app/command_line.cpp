/*
 * Turns the arguments after the program name into one Command, whose active alternative tells the
 * caller what to do. The first word picks the subcommand: `run` is parsed in place, while `new`,
 * `test` and `api` have parsers of their own that get the full list, command word still at index
 * 0. Flag values are fetched through a lambda that advances the loop index. Rules that tie flags
 * together are checked after the loop, so flags may come in either order. The first problem found
 * is returned as a UsageError. Paths are stored as typed, without a look at the disk.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>

namespace Corvix::app {
namespace {

// The whole text must be the number. For "12x" from_chars stops at the x, so `end` falls short and
// the result is empty; empty text, leading spaces, a leading plus and values that do not fit T
// fail too.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// NotMine leaves the flag to the caller's own tests, and with Error the message is already in
// `error`.
enum class FlagUse { NotMine, Taken, Error };

// --window, --snapshot FILE and --snapshot-frame N; `next` hands out the flag's value.
template <class Next>
FlagUse ParseRenderFlag(std::string_view flag, Next next, RunOptions& options, std::string& error) {
    if (flag == "--window") {
        options.window = true;
    } else if (flag == "--snapshot") {
        // `next` moves the caller's index, so it is called only in the branches whose flag takes a
        // value. Calling it for --window would swallow the following flag.
        auto text = next();
        if (!text || text->empty()) {
            error = "--snapshot needs a file";
            return FlagUse::Error;
        }
        options.snapshot = std::filesystem::path(*text);
    } else if (flag == "--snapshot-frame") {
        auto text = next();
        auto frame = text ? ParseNumber<long>(*text) : std::nullopt;
        // Frames count from 1 here: Drawing::AfterFrame raises its counter before comparing, so 1
        // is the first frame drawn.
        if (!frame || *frame < 1) {
            error = "--snapshot-frame needs a frame number of 1 or more";
            return FlagUse::Error;
        }
        options.snapshotFrame = *frame;
    } else {
        return FlagUse::NotMine;
    }
    return FlagUse::Taken;
}

// Needs the finished options, because --snapshot-frame may be typed before --snapshot or --frames.
std::optional<UsageError> CheckRenderFlags(const RunOptions& options) {
    if (options.snapshotFrame && !options.snapshot) return UsageError{"--snapshot-frame needs --snapshot"};
    // With --frames 10, snapshot frame 10 passes and 11 is refused, as the run would end before
    // drawing it. Without --snapshot-frame the wanted frame is at least 1, so only --frames 0
    // fails (0 < 1). A run without --frames has no last frame to compare with.
    if (options.snapshot && options.frames && *options.frames < options.snapshotFrame.value_or(1))
        return UsageError{"--snapshot-frame is past the last frame of --frames"};
    return std::nullopt;
}

Command ParseNewGame(const std::vector<std::string_view>& args) {
    // Comes before the dash test below, which would otherwise refuse --help as a folder name.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return ShowHelp{};
    // Index 0 is the word `new`, so a size of 2 means exactly one operand. A folder whose name
    // starts with a dash has to be written as ./-name.
    if (args.size() != 2 || args[1].empty() || args[1].starts_with("-"))
        return UsageError{"new needs one folder: corvix new DIR"};
    return NewGame{std::filesystem::path(args[1])};
}

// Takes the optional straight from the value lambda, so a missing value and a bad one give the
// same empty result. "0.02" passes; "1/60" does not, since parsing stops at the slash.
std::optional<double> ParseStep(std::optional<std::string_view> text) {
    auto step = text ? ParseNumber<double>(*text) : std::nullopt;
    // from_chars reads "inf" and "nan" as valid doubles, and nan <= 0 is false, so the sign test
    // alone would let both through.
    if (!step || !std::isfinite(*step) || *step <= 0) return std::nullopt;
    return step;
}

constexpr const char* kStepError = "--step needs seconds above 0";

// `corvix test DIR [--filter PATTERN] [--junit FILE] [--step S] [--update-snapshots]`, and the form the
// runner gives each of its child hosts: `corvix test DIR --child FILE RESULTS WORK [--filter PATTERN]
// [--step S] [--update-snapshots]`.
Command ParseTestCommand(const std::vector<std::string_view>& args) {
    TestOptions options;
    std::optional<devtest::TestFilePlan> child;
    std::optional<std::filesystem::path> work;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view flag = args[i];
        // Captures `i` by reference: after the value is taken, the loop's own ++i steps past it.
        // The next argument is taken whatever it looks like, even if it starts with a dash.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (flag == "--help" || flag == "-h") return ShowHelp{};
        if (flag == "--filter") {
            auto text = value();
            // Only a missing pattern is an error; an empty one is the same as the default filter.
            if (!text) return UsageError{"--filter needs a pattern"};
            options.filter = *text;
        } else if (flag == "--junit") {
            auto text = value();
            if (!text || text->empty()) return UsageError{"--junit needs a file"};
            options.junit = std::filesystem::path(*text);
        } else if (flag == "--step") {
            auto step = ParseStep(value());
            if (!step) return UsageError{kStepError};
            options.step = *step;
        } else if (flag == "--update-snapshots") {
            options.updateSnapshots = true;
        } else if (flag == "--child") {
            // For `test DIR --child F R W` the flag is at 2 and the size is 6, so 2 + 3 = 5 is
            // still a valid index. With W left out the size is 5 and the check fails before
            // anything is read.
            if (i + 3 >= args.size()) return UsageError{"--child needs a file, a results file and a folder"};
            child.emplace();
            child->file = std::filesystem::path(args[i + 1]);
            child->results = std::filesystem::path(args[i + 2]);
            work = std::filesystem::path(args[i + 3]);
            // Skips the three operands; the loop's ++i then moves to the argument after them.
            i += 3;
        } else if (!flag.empty() && flag[0] == '-') {
            return UsageError{"unknown flag \"" + std::string(flag) + "\""};
        } else if (options.dir.empty()) {
            options.dir = std::filesystem::path(flag);
        } else {
            return UsageError{"corvix test takes one folder"};
        }
    }
    if (options.dir.empty()) return UsageError{"corvix test needs the folder of its tests"};
    // Built only after the loop, so --filter, --step and --update-snapshots count on either side
    // of --child. `work` is set in the same branch as `child`, so it can be dereferenced here.
    if (child) {
        // The child host: a development run on the test folder's loose scripts, with folders of its own
        // and fixed frames.
        RunOptions run;
        run.data = *work / "data";
        run.appData = *work / "app";
        run.settings = *work / "settings.json";
        run.scripts = options.dir;
        // A frame count also gives the engine its manual clock. The limit is 60 * 60 * 10 = 36000
        // frames, or 600 seconds of game time at the default step.
        run.frames = kTestFrameLimit;
        run.step = options.step;
        child->filter = options.filter;
        child->snapshots = {options.dir / "snapshots", options.updateSnapshots};
        // Moves the plan away, so its filter and snapshot settings must be filled in before this.
        run.testFile = std::move(child);
        return run;
    }
    return options;
}

Command ParseApi(const std::vector<std::string_view>& args) {
    // Must come first, because the next test reads args[1]. An empty `updateDocs` means print.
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
    // Every test below reads args[0], so an empty list has to leave here.
    if (args.empty()) return UsageError{"no command given (try `corvix --help`)"};
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return ShowHelp{};
    if (args[0] == "--version") return ShowVersion{};
    if (args[0] == "new") return ParseNewGame(args);
    if (args[0] == "test") return ParseTestCommand(args);
    if (args[0] == "api") return ParseApi(args);
    // Past this point the command is `run`, and the remaining arguments are its flags.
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
        std::string renderError;
        // `value` is passed by copy, but the copy still refers to this loop's `i`, so a value
        // taken inside moves this loop on as well.
        const FlagUse render = ParseRenderFlag(flag, value, options, renderError);
        if (render == FlagUse::Error) return UsageError{renderError};
        if (render == FlagUse::Taken) continue;
        if (flag == "--debug") {
            options.debug = true;
        } else if (flag == "--quiet") {
            options.quiet = true;
        } else if (flag == "--content" || flag == "--data" || flag == "--app-data" || flag == "--settings" ||
                   flag == "--profile" || flag == "--scripts") {
            auto text = value();
            if (!text || text->empty()) return UsageError{std::string(flag) + " needs a path"};
            // The six path flags share the check above; the flag is then compared again to pick
            // the field. A repeated flag overwrites the earlier value.
            std::filesystem::path path(*text);
            if (flag == "--content") options.content = path;
            if (flag == "--data") options.data = path;
            if (flag == "--app-data") options.appData = path;
            if (flag == "--settings") options.settings = path;
            if (flag == "--profile") options.profile = path;
            if (flag == "--scripts") options.scripts = path;
        } else if (flag == "--frames") {
            auto text = value();
            auto frames = text ? ParseNumber<long>(*text) : std::nullopt;
            // 0 is allowed: the host loads its start scene and shuts down without stepping a
            // frame.
            if (!frames || *frames < 0) return UsageError{"--frames needs a count of 0 or more"};
            options.frames = *frames;
        } else if (flag == "--step") {
            auto step = ParseStep(value());
            if (!step) return UsageError{kStepError};
            options.step = *step;
            // `step` already holds 1/60 by default, so its value cannot show whether the flag was
            // typed.
            stepGiven = true;
        } else {
            return UsageError{"unknown flag \"" + std::string(flag) + "\""};
        }
    }
    // A real-time run does not read `step`. Checked here so that `--step 0.02 --frames 10`, ten
    // frames covering 0.2 seconds, works in either order.
    if (stepGiven && !options.frames) return UsageError{"--step is only meaningful with --frames"};
    if (auto error = CheckRenderFlags(options)) return *error;
    return options;
}

// The defaults are spliced in, so the text shows the paths the caller passes. Adjacent literals
// join by themselves; the + is needed only around a path's std::string. The flags and their rules
// are written out by hand, so a change to a parser above needs its change here too.
std::string HelpText(const Defaults& defaults) {
    return "usage: corvix run [flags]\n"
           "       corvix new DIR\n"
           "       corvix test DIR [--filter PATTERN] [--junit FILE] [--step S] [--update-snapshots]\n"
           "       corvix api [--update-docs CHECKOUT]\n"
           "       corvix --help | --version\n"
           "\n"
           "run: runs the host: builds the start scene (the start-up component and the \"GameManager\"\n"
           "object) and runs the frame loop at the target frame rate until interrupted (Ctrl-C stops\n"
           "cleanly).\n"
           "new: writes a small starting game into DIR (a new or empty folder): a content source for\n"
           "corvix-pack with its scripts in DIR/lua, and deployment settings; DIR/README.md says what next.\n"
           "\n"
           "run flags:\n"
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
           "  --debug           publish mode Debug (no extraction; loose script files when the template\n"
           "                    turns bundle mode off)\n"
           "  --scripts DIR     development run: loose scripts from DIR (publish mode Debug, bundle mode\n"
           "                    off); the other settings stay as the files give them\n"
           "  --frames N        run N frames as fast as possible, then shut down cleanly\n"
           "  --step S          seconds per frame with --frames (default 1/60)\n"
           "  --quiet           do not echo log lines to stderr (they are \"<type>: <text>\" otherwise)\n"
           "  --window          show the screen in a desktop window (mouse, keys, close to quit)\n"
           "  --snapshot FILE   write the frame drawn after --snapshot-frame as PNG, then stop\n"
           "  --snapshot-frame N  the frame to write (default: the last of --frames, else the first)\n"
           "\n"
           "corvix test runs every *_test.lua in DIR, each file in a fresh host of its own with DIR as its\n"
           "script folder (as --scripts DIR), a data folder of its own and frames of S seconds (default\n"
           "1/60); see docs/testing.md. One line per test, then \"N passed, M failed\"; exit code 1 on any\n"
           "failure. Snapshot checks compare frames with the pictures in DIR/snapshots.\n"
           "  --filter PATTERN    only the tests whose \"<file stem>/<test name>\" contains PATTERN\n"
           "  --junit FILE        also write the results as JUnit XML\n"
           "  --update-snapshots  frames that differ from their pictures, or have none, become the pictures\n"
           "\n"
           "`corvix api` prints every class, member and enum the host registers for scripts and templates;\n"
           "with --update-docs it rewrites the generated parts of CHECKOUT/docs/lua-api.md and\n"
           "CHECKOUT/docs/content-format.md instead.\n";
}

}  // namespace Corvix::app
