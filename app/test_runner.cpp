/*
 * Runs Lua test files one after another, each in a fresh child process, so that a crash ends one
 * file and not the whole run. RunTests collects the files; for each, RunFile prepares a folder,
 * starts the child through Spawn and reads back the results file. The outcomes are then printed,
 * counted and, if asked for, written as JUnit XML. A host that fails becomes a failed test of its
 * file and so reaches the same counts and reports.
 */
#include "app/test_runner.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/devtest/devtest.h"

// POSIX leaves this declaration to the program. Spawn passes it on, so a child host inherits the
// whole environment.
extern char** environ;

namespace Corvix::app {
namespace {

namespace fs = std::filesystem;
using devtest::TestResult;

constexpr std::string_view kTestSuffix = "_test.lua";

// The results of one test file. The stem, login_test for login_test.lua, also names the entry that
// stands for a failure of the host itself.
struct FileOutcome {
    std::string stem;
    std::vector<TestResult> tests;
};

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string StepText(double step) {
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double and ignores the locale,
    // so no precision is lost on the way to the child: 0.02 goes over as "0.02", not with a
    // decimal comma.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, step);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.016666666666666666");
}

// A child host's own folders: data, application data (empty: the host finds nothing of the default one)
// and deployment settings that name no server.
std::optional<std::string> PrepareWork(const fs::path& work) {
    std::error_code ec;
    fs::create_directories(work / "data", ec);
    // Runs only if the first call succeeded, since a second success would clear its error.
    if (!ec) fs::create_directories(work / "app", ec);
    if (ec) return work.string() + ": cannot prepare the test folder: " + ec.message();
    std::ofstream(work / "settings.json") << "{}\n";
    return std::nullopt;
}

// Runs the child with its output going to `log`; the exit status as waitpid reports it, or nothing when it
// cannot start. The arguments go to the program as they are: no shell reads them.
std::optional<int> Spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must follow the open: the actions run in the order added, and stderr has to copy a stdout
    // that already points at the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // Answers an error number instead of setting errno. It does not search PATH, so the program
    // must be given as a path.
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait; it is then repeated, or the child's exit status would
        // be lost.
        if (errno != EINTR) return std::nullopt;
    }
    return status;
}

std::string HowItEnded(std::optional<int> status) {
    if (!status) return "the host did not start";
    if (WIFSIGNALED(*status)) return "the host died of signal " + std::to_string(WTERMSIG(*status));
    if (WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
        return "the host stopped with exit code " + std::to_string(WEXITSTATUS(*status));
    // Reached with exit code 0, when the host stopped normally but its results were not complete.
    return "the host ended before its tests did";
}

FileOutcome RunFile(const TestOptions& options, const fs::path& program, const fs::path& file,
                    const fs::path& work) {
    FileOutcome outcome{file.stem().string(), {}};
    if (auto error = PrepareWork(work)) {
        outcome.tests.push_back({outcome.stem, false, *error});
        return outcome;
    }
    const fs::path results = work / "results.txt";
    const fs::path log = work / "host.log";
    // The three values behind --child are the test file, the results file and the work folder, in
    // that order. An empty filter still goes over as an argument of its own, which keeps the
    // positions intact.
    std::vector<std::string> args = {"test",           fs::absolute(options.dir).string(),
                                     "--child",        fs::absolute(file).string(),
                                     results.string(), work.string(),
                                     "--filter",       options.filter,
                                     "--step",         StepText(options.step)};
    if (options.updateSnapshots) args.push_back("--update-snapshots");
    const auto status = Spawn(program, args, log);
    auto read = devtest::ReadResults(results);
    // Results are kept even if the host died: with two read back after a crash, the file ends up
    // with three tests, the last a failure named after the stem that points to the log.
    outcome.tests = std::move(read.tests);
    const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!read.complete || !clean) {
        outcome.tests.push_back({outcome.stem, false, HowItEnded(status) + "; its output: " + log.string()});
    }
    return outcome;
}

// The reference pictures below a snapshots folder, each with its size and time of last change; the new
// pictures and difference images written beside them are none.
using Stamps = std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>>;

// A missing folder sets ec and gives an empty map, so pictures written by a first run all count as
// new.
Stamps ReferenceStamps(const fs::path& folder) {
    Stamps stamps;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The names menu.new.png and menu.diff.png end in .png as well, so they have to be ruled
        // out separately; only menu.png stays.
        if (!it->is_regular_file(ec) || !name.ends_with(".png") || name.ends_with(".new.png") ||
            name.ends_with(".diff.png"))
            continue;
        stamps[it->path()] = {it->file_size(ec), it->last_write_time(ec)};
    }
    return stamps;
}

// Serves attribute values and element text alike, hence both quote marks are escaped: a<"b"
// becomes a&lt;&quot;b&quot;.
std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML 1.0 has no place for other control characters.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t' || c == '\r') out += c;
        }
    }
    return out;
}

bool WriteJUnit(const fs::path& path, const std::vector<FileOutcome>& files, int passed, int failed) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" << passed + failed
        << "\" failures=\"" << failed << "\">\n";
    for (const auto& file : files) {
        const auto failures = std::count_if(file.tests.begin(), file.tests.end(),
                                            [](const TestResult& t) { return !t.passed; });
        out << "  <testsuite name=\"" << XmlEscaped(file.stem) << "\" tests=\"" << file.tests.size()
            << "\" failures=\"" << failures << "\">\n";
        for (const auto& t : file.tests) {
            // A test login_test/opens is listed as opens, since the class name already carries the
            // stem; a name without that prefix stays whole.
            const std::string name =
                t.name.starts_with(file.stem + "/") ? t.name.substr(file.stem.size() + 1) : t.name;
            out << "    <testcase classname=\"" << XmlEscaped(file.stem) << "\" name=\"" << XmlEscaped(name)
                << "\"";
            if (t.passed) {
                out << "/>\n";
                continue;
            }
            out << ">\n      <failure message=\"" << XmlEscaped(FirstLine(t.message)) << "\">"
                << XmlEscaped(t.message) << "</failure>\n    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    // Closing writes out what is still buffered, so a late write error counts too. A file that
    // never opened also answers false, as the stream stays failed.
    out.close();
    return bool(out);
}

}  // namespace

int RunTests(const TestOptions& options, const fs::path& program) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(options.dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() > kTestSuffix.size() && name.ends_with(kTestSuffix))
            files.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "corvix: %s: cannot read the test folder: %s\n", options.dir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    // A directory is read in no particular order; sorting gives each run the same sequence.
    std::sort(files.begin(), files.end());

    std::string pattern = (fs::temp_directory_path() / "corvix-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the template must end in them and pattern holds the
    // real folder name from here on.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "corvix: cannot make a folder for the test hosts under %s\n",
                     fs::temp_directory_path().string().c_str());
        return 1;
    }
    const fs::path root(pattern);

    const fs::path snapshots = options.dir / "snapshots";
    // Taken before the first child starts, because the comparison after the loop needs the old
    // state.
    const Stamps before = options.updateSnapshots ? ReferenceStamps(snapshots) : Stamps{};
    std::vector<FileOutcome> outcomes;
    int passed = 0, failed = 0;
    for (const auto& file : files) {
        // Files of one folder that share a suffix have distinct stems, so no two hosts get the
        // same work folder.
        auto outcome = RunFile(options, program, file, root / file.stem());
        for (const auto& t : outcome.tests) {
            if (t.passed) {
                ++passed;
                std::printf("ok   %s\n", t.name.c_str());
            } else {
                ++failed;
                std::printf("FAIL %s: %s\n", t.name.c_str(), FirstLine(t.message).c_str());
            }
        }
        std::fflush(stdout);
        outcomes.push_back(std::move(outcome));
    }
    if (options.updateSnapshots) {
        for (const auto& [file, stamp] : ReferenceStamps(snapshots)) {
            const auto it = before.find(file);
            // A picture counts as updated if it is new or if its size or time differs, so one
            // rewritten with the same bytes but a later time is listed too.
            if (it == before.end() || it->second != stamp) std::printf("updated %s\n", file.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // The hosts' folders stay for a look at what failed.
    if (failed == 0) fs::remove_all(root, ec);

    // Checked after the summary is printed: a failed write turns even a full pass into exit code
    // 1.
    if (options.junit && !WriteJUnit(*options.junit, outcomes, passed, failed)) {
        std::fprintf(stderr, "corvix: %s: cannot write the JUnit file\n", options.junit->string().c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace Corvix::app
