/*
 * Runs one Lua test file inside the host and reads back the results it wrote. AddDriver() places a
 * component that checks once per update: it waits for the Lua state and its routines, loads the
 * helper table, starts the planned file, then polls the table's `finished` flag and asks the
 * application to quit. The Lua runner writes the results as tab-separated lines, which
 * ReadResults() turns into records, undoing the runner's escapes.
 */
#include "host/devtest/devtest.h"

#include <fstream>
#include <utility>

#include "host/devtest/dev_test.h"
#include "host/devtest/devtest_lua.h"
#include "host/script/lua_manager.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "platform/core/application.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

namespace Corvix::devtest {
namespace {

// Asked anew on each update, because the manager or its state may not exist yet, or the state may
// be closed. Null covers all these cases and the driver just skips that frame.
platform::lua::State* OpenState() {
    auto* lua = AppFacade::Instance()->GetManager<LuaManager>(ManagerName::Lua);
    auto* state = lua ? lua->GetLuaState() : nullptr;
    return state && state->IsOpen() ? state : nullptr;
}

// Loads `devtest` once the Lua routines exist, then runs the plan's file and watches for its end.
class Driver final : public platform::Component {
public:
    explicit Driver(std::optional<TestFilePlan> plan) : plan_(std::move(plan)) {}

protected:
    void OnUpdate() override {
        platform::lua::State* state = OpenState();
        if (state == nullptr) return;
        if (!loaded_) {
            // The helpers wait through `Routine`. Until that table exists `loaded_` stays false,
            // so the next update tries again.
            if (!state->GetTable("Routine")) return;
            // Set before the load, so a helper script that fails is reported once and not loaded
            // again on every frame.
            loaded_ = true;
            if (auto r = state->DoString(kDevTestLua, "=devtest"); !r) {
                platform::LogError("devtest: the Lua helpers do not load: " + r.Failure().Text());
                return Quit();
            }
            if (plan_) Run(*state);
            return;
        }
        // Without a plan the helpers stay loaded and there is nothing to watch.
        if (!plan_ || quitting_) return;
        // run_file sets this flag after closing the results file, so the quit cannot cut off the
        // last lines. Until then the value is no boolean and the pointer is null.
        const auto finished = state->GetTable("devtest").Get("finished");
        if (const bool* done = finished.As<bool>(); done && *done) Quit();
    }

private:
    void Run(platform::lua::State& state) {
        const platform::lua::Value args[] = {plan_->file.string(), plan_->results.string(), plan_->filter};
        const auto r = state.CallFunction("devtest.run_file", args);
        // There are two ways to fail: no result at all, which has no text to log, or a result that
        // carries a failure. Either way the run ends here, since `finished` might never be set.
        if (!r || !*r) {
            platform::LogError("devtest: the test file does not run: " + (r ? r->Failure().Text() : ""));
            Quit();
        }
    }
    void Quit() {
        // Keeps later updates from asking to quit again.
        quitting_ = true;
        if (plan_) platform::Application::RequestQuit();
    }

    std::optional<TestFilePlan> plan_;
    bool loaded_ = false;
    bool quitting_ = false;
};

// The last line of a run that came to its end; written by the Lua runner.
constexpr std::string_view kEndLine = "end";

// Reverses the runner's escape() in one pass from left to right. An escaped backslash is consumed
// as a pair, so backslash, backslash, n becomes a backslash and the letter n, not a newline. A
// single backslash at the very end is kept.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

}  // namespace

void RegisterClasses() {
    platform::reflect::Register<DevTest>();
}

void AddDriver(std::optional<TestFilePlan> plan) {
    platform::SceneObject* object = platform::SceneObject::Create("DevTest");
    // The snapshot place must be copied out before the next line moves the plan into the driver.
    if (plan) object->AddComponent<SnapshotChecks>(plan->snapshots);
    object->AddComponent<Driver>(std::move(plan));
}

TestResults ReadResults(const std::filesystem::path& file) {
    TestResults results;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text(line);
        if (text == kEndLine) {
            // A file without this line came from a run that stopped early, and its results stay
            // marked incomplete.
            results.complete = true;
            continue;
        }
        const std::size_t tab = text.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view kind = text.substr(0, tab);
        if (kind != "pass" && kind != "fail") continue;
        const std::size_t second = text.find('\t', tab + 1);
        TestResult r;
        r.passed = kind == "pass";
        // For "fail", tab, "a/b", tab, "boom" the tabs are at 4 and 8, so the name has 8 - 4 - 1 =
        // 3 characters. A pass line has no second tab, and npos as the length takes the rest of
        // the line.
        r.name = Unescape(text.substr(tab + 1, second == std::string_view::npos ? second : second - tab - 1));
        if (second != std::string_view::npos) r.message = Unescape(text.substr(second + 1));
        // Gives a failure that lost its message some text to show.
        if (!r.passed && r.message.empty()) r.message = "failed";
        results.tests.push_back(std::move(r));
    }
    return results;
}

}  // namespace Corvix::devtest
