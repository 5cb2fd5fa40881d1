// A process killed in the middle of an update run, then started again on the same data folder: the next
// verification lists exactly what is still missing, no half-written file is taken for a downloaded one,
// and a finished retry leaves the folder as a clean run would.
//
// The first run happens in a forked child that either _exits right after a file was finished, or dies
// inside the write of the largest file because its file-size limit is half that file's size.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "host/startup/util.h"
#include "tests/host/update/pipeline_fixture.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;

// Text that the bundle's zip compression cannot shrink much, so the bundle stays the largest file.
std::string NoisyText(std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(7);
    std::string text(size, ' ');
    for (char& c : text) c = kAlphabet[random() % 64];
    return text;
}

Source Version2() {
    Source v2 = BuiltInVersion();
    v2["Login/title.txt"] = "Login two";
    v2["Shop/bundle.json"] = "{}";
    v2["Shop/big.txt"] = NoisyText(256 * 1024);
    v2["lua/Logic/Game.lua"] = "Game = {}";
    v2["scenes/scene_1/map.txt"] = "the first map";
    v2["scenes/scene_1/props.txt"] = "the first props";
    return v2;
}

enum class Kill { BetweenFiles, DuringWrite };

void Tell(int fd, const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0) return;
        sent += std::size_t(n);
    }
}

std::string Path(const Uab& entry) {
    return entry.LocalPath() + entry.FileName();
}

class Interruption : public PipelineTest {
protected:
    // The entries of the "UpdateReady" event (empty when none was raised).
    std::vector<Uab*> ReadyEntries() const {
        std::vector<Uab*> entries;
        for (const auto& event : lua->Events()) {
            if (event.function != "UpdateReady") continue;
            for (const ScriptValue& v : *event.args[0].As<ScriptValue::List>())
                if (auto* entry = dynamic_cast<Uab*>(v.AsObject())) entries.push_back(entry);
        }
        return entries;
    }

    // The child's side: cold start, verification, then an update run killed as `kill` says. Reports
    // "entry <path>" for each entry in run order, "limit <bytes>" and "done <path>" per finished file.
    [[noreturn]] void KilledRun(Kill kill, int fd) {
        StartHost();
        if (!RunUntil([&] { return GameManager::initialize; })) _exit(10);
        game->VerifyResource();
        if (!RunUntil([&] { return Raised("UpdateReady"); })) _exit(11);
        const std::vector<Uab*> entries = ReadyEntries();
        int largest = 0;
        for (const Uab* e : entries) {
            Tell(fd, "entry " + Path(*e));
            largest = std::max(largest, e->FileSize());
        }
        if (kill == Kill::DuringWrite) {
            const rlim_t limit = rlim_t(largest / 2);
            const rlimit noCore{0, 0}, fileSize{limit, limit};
            setrlimit(RLIMIT_CORE, &noCore);
            setrlimit(RLIMIT_FSIZE, &fileSize);
            Tell(fd, "limit " + std::to_string(limit));
        }
        // Told from inside the event, as a script would hear it: several files may end in one frame, and
        // the kill between files comes right after the first.
        lua->onCall = [&](const FakeLua::Call& call) {
            if (call.function != "PGame.OnEvent" || call.args.size() < 4 || !call.args[0].As<std::string>() ||
                *call.args[0].As<std::string>() != "UpdateProgress")
                return;
            Tell(fd, "done " + Path(*dynamic_cast<Uab*>(call.args[3].AsObject())));
            if (kill == Kill::BetweenFiles) _exit(0);
        };
        game->UpdateResource(entries, 0, "");
        RunUntil([&] { return Raised("UpdateFinish") || Raised("UpdateFail"); });
        _exit(12);  // the run ended without being killed
    }
};

TEST_F(Interruption, NextStartListsExactlyWhatIsMissing) {
    PackVersions(BuiltInVersion(), Version2());
    const struct {
        const char* name;
        Kill kill;
    } cases[] = {{"kill between files", Kill::BetweenFiles}, {"kill during a write", Kill::DuringWrite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root.Path() / "persist");
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            KilledRun(c.kill, channel[1]);
        }
        close(channel[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, std::size_t(n));
        close(channel[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.kill == Kill::BetweenFiles) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
        }

        std::vector<std::string> order;
        std::set<std::string> done;
        std::uintmax_t limit = 0;
        std::istringstream lines(report);
        for (std::string word, path; lines >> word >> path;) {
            if (word == "entry") order.push_back(path);
            if (word == "done") done.insert(path);
            if (word == "limit") limit = std::stoull(path);
        }
        ASSERT_GE(order.size(), 4u);
        std::set<std::string> missing;
        for (const std::string& path : order)
            if (!done.contains(path)) missing.insert(path);
        ASSERT_FALSE(missing.empty());
        if (c.kill == Kill::BetweenFiles) {
            EXPECT_EQ(done.size(), 1u);
        }

        // The file whose write was cut (bodies arrive ahead of their turn, so any file not done): a half
        // file lies beside it, nothing under its own name.
        std::string cut;
        for (const std::string& path : order) {
            std::error_code ec;
            if (cut.empty() && !done.contains(path) && fs::file_size(path + ".part", ec) == limit) cut = path;
        }
        if (c.kill == Kill::DuringWrite) {
            ASSERT_FALSE(cut.empty()) << "the child died inside a write";
            EXPECT_FALSE(fs::exists(cut));
        }

        // The next start, on the same folders.
        GameManager::initialize = false;
        StartHost();
        ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
        if (c.kill == Kill::DuringWrite) {
            const std::string name = cut.substr(HotFolder().size());
            bool local = true;
            Util::GetFinalPath(name, false, local);
            EXPECT_FALSE(local) << "the resolver must not take a half file for " << name;
        }
        game->VerifyResource();
        ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady") || Raised("UpdateNotRequired"); }));
        const std::vector<Uab*> entries = ReadyEntries();
        std::set<std::string> listed;
        for (const Uab* e : entries) listed.insert(Path(*e));
        if (c.kill == Kill::BetweenFiles) {
            EXPECT_EQ(listed, missing);
        } else {
            // The write that died runs beside the run's own thread, which may have put one more finished
            // file in place before the kill reached it, without telling: that one is whole, not listed.
            EXPECT_TRUE(std::includes(missing.begin(), missing.end(), listed.begin(), listed.end()));
            EXPECT_LE(missing.size() - listed.size(), 1u);
            EXPECT_TRUE(listed.contains(cut));
        }

        // A finished retry leaves nothing half-written behind and nothing more to fetch.
        game->UpdateResource(entries, 0, "retry");
        ASSERT_TRUE(RunUntil([&] { return Raised("UpdateFinish") || Raised("UpdateFail"); }));
        EXPECT_FALSE(Raised("UpdateFail"));
        for (const auto& item : fs::recursive_directory_iterator(root.Path() / "persist"))
            EXPECT_NE(item.path().extension(), ".part") << item.path();
        StopHost();
        GameManager::initialize = false;
        StartHost();
        ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
        game->VerifyResource();
        ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady") || Raised("UpdateNotRequired"); }));
        EXPECT_TRUE(ReadyEntries().empty());
        StopHost();
        GameManager::initialize = false;
    }
}

}  // namespace
}  // namespace Corvix::test
