// Each program, given a bad argument or file, ends with the expected exit code and one line on standard
// error that names the file or folder and the problem.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using Corvix::test::RunProcess;

// A loopback port with a listener on it, for the busy-port case.
class TakenPort {
public:
    // Binds to port 0, left so by the zeroed address, which makes the kernel choose a free port;
    // getsockname then reads back which one. The calls are chained, so a failure in one of them
    // leaves port_ at 0.
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the room available and writes back the size used, so it must
        // be set beforehand.
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 1) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    // The port stays taken only while this descriptor is open, so the object has to outlive the
    // programs run against it.
    ~TakenPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    // 0 means that no listener could be set up.
    int port_ = 0;
};

// Replaces each occurrence of `from`, which must not be empty: an empty one matches everywhere and
// the loop would not end.
std::string Replace(std::string text, std::string_view from, const std::string& to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not expanded
    // again. With "{T}" as "/tmp/x", "{T}/a {T}/b" matches at 0, resumes at 6, matches at 9 and
    // ends as "/tmp/x/a /tmp/x/b".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `corvix run` on a scratch tree of its own (a content folder holding an empty main bundle, empty settings,
// its own data and application data folders), quiet, with `extra` after: a later flag wins over an earlier
// one. Cases that get as far as the script start name the demo's content.
std::vector<std::string> CorvixRun(std::vector<std::string> extra) {
    // The placeholders stay as they are here, because the scratch folder does not exist until the
    // test loop makes one for the case.
    std::vector<std::string> args = {CORVIX_PROGRAM, "run",        "--quiet",          "--content",
                                     "{T}/content",  "--data",     "{T}/data",         "--app-data",
                                     "{T}/app",      "--settings", "{T}/settings.json"};
    // CorvixRun({"--data", "settings.json"}) therefore carries --data twice, and the second value
    // is the one under test. Being last also lets a lone "--frames" end the command line without
    // its count.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The cases name their fields, and C++ requires those names in the order declared here, so moving
// a field means reordering the table too.
struct Case {
    const char* name;
    std::vector<std::string> args;  // the program first; "{T}" is the scratch folder, "{PORT}" a taken port
    // The default lets a case leave this out. Paths and texts are written as given: "{T}" and
    // "{PORT}" are filled in only in the arguments and the expected line.
    std::vector<std::pair<std::string, std::string>> files =
        {};  // below the scratch folder; "x/" is a folder
    // In the table, corvix and corvix-pack give 2 for a faulty command line and 1 for a bad file
    // or folder. corvix-serve and corvix-rtserver also give 2 for a folder or key they cannot use;
    // the taken port gives 1.
    int exitCode;
    // May hold the same placeholders as the arguments, so a message can quote the real path or
    // port.
    std::string line;  // the whole of standard error, without its line break
};

// Runs the real programs, one process for each case, and compares exit code and standard error
// exactly. A reworded message therefore needs its line in the table changed with it.
TEST(BadInputs, EveryProgramStopsWithItsExitCodeAndOneLine) {
    // Shared by the file a case writes and the message it expects, so the two cannot drift apart.
    const std::string templateFile = "content/Resources/AppConst.json";
    const Case cases[] = {
        // corvix: folders and files of the run
        {.name = "relative content folder that is missing",
         .args = CorvixRun({"--content", "demo/content"}),
         .exitCode = 1,
         .line = "corvix: {T}/demo/content: no such content folder"},
        {.name = "content folder that is a file",
         .args = CorvixRun({"--content", "settings.json"}),
         .exitCode = 1,
         .line = "corvix: {T}/settings.json: the content folder is a file, not a folder"},
        {.name = "content folder without its main bundle",
         .args = CorvixRun({"--content", "app"}),
         .exitCode = 1,
         .line =
             "corvix: {T}/app: not a content folder: it has no StreamingAssets (corvix-pack builds content "
             "folders)"},
        {.name = "application data folder that is missing",
         .args = CorvixRun({"--app-data", "{T}/nope"}),
         .exitCode = 1,
         .line = "corvix: {T}/nope: no such application data folder"},
        {.name = "data folder that is a file",
         .args = CorvixRun({"--data", "settings.json"}),
         .exitCode = 1,
         .line = "corvix: {T}/settings.json: the data folder is a file, not a folder"},
        {.name = "scripts folder that is missing",
         .args = CorvixRun({"--scripts", "lua"}),
         .exitCode = 1,
         .line = "corvix: {T}/lua: no such scripts folder"},
        {.name = "settings that are a folder",
         .args = CorvixRun({"--settings", "content"}),
         .exitCode = 1,
         .line = "corvix: {T}/content: is a folder, not a file"},
        {.name = "settings that are missing",
         .args = CorvixRun({"--settings", "nope.json"}),
         .exitCode = 1,
         .line = "corvix: {T}/nope.json: no such file"},
        {.name = "settings below a file",
         .args = CorvixRun({"--settings", "settings.json/inner.json"}),
         .exitCode = 1,
         .line = "corvix: {T}/settings.json/inner.json: cannot be read: Not a directory"},
        {.name = "settings cut short",
         .args = CorvixRun({"--settings", "cut.json"}),
         .files = {{"cut.json", "{\n  \"WebUrl\": \"http://127.0.0.1:8080/\",\n"}},
         .exitCode = 1,
         .line =
             "corvix: {T}/cut.json: the JSON ends before it is complete (line 3, column 1): is the file cut "
             "short?"},
        {.name = "port out of range",
         .args = CorvixRun({"--settings", "port.json"}),
         .files = {{"port.json", R"({"SocketPort": 99999999})"}},
         .exitCode = 1,
         .line = "corvix: {T}/port.json: setting \"SocketPort\" must be from 1 to 65535, not 99999999"},
        {.name = "unknown enum name",
         .args = CorvixRun({"--settings", "mode.json"}),
         .files = {{"mode.json", R"({"publishMode": "Beta"})"}},
         .exitCode = 1,
         .line = "corvix: {T}/mode.json: setting \"publishMode\" needs one of Release, Debug, not \"Beta\""},
        {.name = "template cut short",
         .args = CorvixRun({}),
         .files = {{templateFile, R"({"version": 1, "root": {"name": "AppConst")"}},
         .exitCode = 1,
         .line =
             "corvix: {T}/" + templateFile +
             ": template \"AppConst\": the JSON ends before it is complete (line 1, column 43): is the file "
             "cut short?"},
        {.name = "profile that is a folder",
         .args = CorvixRun({"--profile", "app"}),
         .exitCode = 1,
         .line = "corvix: {T}/app: is a folder, not a file"},
        {.name = "profile with an unknown reachability",
         .args = CorvixRun({"--profile", "profile.json"}),
         .files = {{"profile.json", R"({"reachability": "lte"})"}},
         .exitCode = 1,
         .line =
             "corvix: {T}/profile.json: key \"reachability\" must be \"wifi\", \"carrier\" or \"none\", not "
             "the string \"lte\""},
        // corvix: a script start that stops ends the run
        {.name = "no Main.lua",
         .args = CorvixRun({"--content", CORVIX_DEMO_CONTENT, "--scripts", "lua", "--frames", "30"}),
         .files = {{"lua/", ""}},
         .exitCode = 1,
         .line = "corvix: the scripts did not start: cannot find script 'Main.lua' (searched, in order: "
                 "{T}/lua/Main.lua, {T}/app/Corvix/LuaSupport/Main.lua, {T}/lua/main.lua, "
                 "{T}/app/Corvix/LuaSupport/main.lua)"},
        {.name = "an error in Main",
         .args = CorvixRun({"--content", CORVIX_DEMO_CONTENT, "--scripts", "lua", "--frames", "30"}),
         .files = {{"lua/Main.lua", "function Main() error('no game today') end"}},
         .exitCode = 1,
         .line = "corvix: the scripts did not start: Main failed: Main.lua:1: no game today"},
        // Without --frames the run would go on until interrupted; the failed start ends it.
        {.name = "an error in Main in a real-time run",
         .args = CorvixRun({"--content", CORVIX_DEMO_CONTENT, "--scripts", "lua"}),
         .files = {{"lua/Main.lua", "function Main() error('no game today') end"}},
         .exitCode = 1,
         .line = "corvix: the scripts did not start: Main failed: Main.lua:1: no game today"},
        // corvix: the command line
        {.name = "frames without a count",
         .args = CorvixRun({"--frames"}),
         .exitCode = 2,
         .line = "corvix: --frames needs a count of 0 or more"},
        {.name = "new without a folder",
         .args = {CORVIX_PROGRAM, "new"},
         .exitCode = 2,
         .line = "corvix: new needs one folder: corvix new DIR"},
        {.name = "new into a folder that holds files",
         .args = {CORVIX_PROGRAM, "new", "game"},
         .files = {{"game/notes.txt", "mine"}},
         .exitCode = 1,
         .line = "corvix: {T}/game: the folder is not empty; nothing was written"},
        // corvix-pack
        {.name = "pack without arguments",
         .args = {CORVIX_PACK_PROGRAM},
         .exitCode = 2,
         .line = "usage: corvix-pack <source-dir> <content-dir> [--server <server-dir> [--sign <key.pem>]] | "
                 "keygen <key-dir>  (see --help)"},
        {.name = "pack a missing source",
         .args = {CORVIX_PACK_PROGRAM, "src", "out"},
         .exitCode = 1,
         .line = "corvix-pack: {T}/src is not a folder"},
        {.name = "pack a folder without a description",
         .args = {CORVIX_PACK_PROGRAM, "src", "out"},
         .files = {{"src/Hello/hello.txt", "hi"}},
         .exitCode = 1,
         .line = "corvix-pack: {T}/src/Hello has no bundle.json"},
        // corvix-serve
        {.name = "serve without a folder",
         .args = {CORVIX_SERVE_PROGRAM},
         .exitCode = 2,
         .line = "corvix-serve: the folder to serve is required (usage: corvix-serve <folder> [--port N] "
                 "[--reward-key FILE]; see --help)"},
        {.name = "serve a missing folder",
         .args = {CORVIX_SERVE_PROGRAM, "server"},
         .exitCode = 2,
         .line = "corvix-serve: {T}/server: no such folder"},
        {.name = "serve on a port out of range",
         .args = {CORVIX_SERVE_PROGRAM, ".", "--port", "70000"},
         .exitCode = 2,
         .line = "corvix-serve: --port needs a number from 0 to 65535, not \"70000\" (usage: corvix-serve "
                 "<folder> [--port N] [--reward-key FILE]; see --help)"},
        {.name = "serve with a reward key that cannot be read",
         .args = {CORVIX_SERVE_PROGRAM, ".", "--reward-key", "no-such.key"},
         .exitCode = 2,
         .line = "corvix-serve: no-such.key: cannot read a reward key"},
        {.name = "serve on a taken port",
         .args = {CORVIX_SERVE_PROGRAM, ".", "--port", "{PORT}"},
         .exitCode = 1,
         .line = "corvix-serve: cannot listen on 127.0.0.1:{PORT}: Address already in use"},
        // corvix-rtserver
        {.name = "game server without a port",
         .args = {CORVIX_RTSERVER_PROGRAM},
         .exitCode = 2,
         .line = "corvix-rtserver: --port is required (see --help)"},
        {.name = "game server with a signing key that cannot be read",
         .args = {CORVIX_RTSERVER_PROGRAM, "--port", "0", "--scripts", "{T}/app", "--sign-key", "{T}/no.key"},
         .exitCode = 2,
         .line = "corvix-rtserver: {T}/no.key: cannot read a signing key"},
    };
    // Declared outside the loop so that one listener holds the port through the whole table.
    const TakenPort taken;
    // Stops the test if there is no listener: "{PORT}" would become 0, which corvix-serve counts
    // as within its range, and the case would no longer test a busy port.
    ASSERT_NE(taken.Port(), 0);
    for (const Case& c : cases) {
        // Adds the case name to a failure reported in this round, since the checks below are
        // shared by the whole table.
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one from changing the outcome of another.
        Corvix::test::TempDir scratch;
        const auto fill = [&](const std::string& text) {
            return Replace(Replace(text, "{T}", scratch.Str()), "{PORT}", std::to_string(taken.Port()));
        };
        // These exist for every case, so the default --data and --app-data flags name real
        // folders. "app" also serves as an existing folder without StreamingAssets, and as a
        // folder given where a profile file belongs.
        for (const char* folder : {"data", "app"})
            std::filesystem::create_directories(scratch.Path() / folder);
        // An empty file is enough for the cases that stop early; those that reach the scripts pass
        // CORVIX_DEMO_CONTENT instead.
        scratch.Write("content/StreamingAssets", "");
        // An empty object is complete JSON that sets nothing, so a complaint about settings comes
        // from the file a case names itself.
        scratch.Write("settings.json", "{}");
        for (const auto& [path, text] : c.files) {
            // Only the trailing slash makes a folder, and the text beside it is then unused.
            // {"lua/", ""} gives a scripts folder that exists but has no Main.lua.
            if (path.ends_with("/")) {
                std::filesystem::create_directories(scratch.Path() / path);
            } else {
                scratch.Write(path, text);
            }
        }
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(fill(arg));
        // The scratch folder is passed along because cases use relative arguments: "settings.json"
        // is expected back in the message as "{T}/settings.json".
        const auto result = RunProcess(args, scratch.Path());
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
        // the cases that fail.
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The comparison covers the whole stream, so an additional warning or a missing final line
        // break fails the case too.
        EXPECT_EQ(result.err, fill(c.line) + "\n");
    }
}

}  // namespace
