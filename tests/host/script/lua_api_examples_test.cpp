// The examples of docs/lua-api.md run as written, in a host with the managers they use (the network
// manager without a connection), a screen canvas and a panel template in the built-in content.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/assets/resource_manager.h"
#include "host/net/net_manager.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/timer_manager.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/ui_stage.h"

namespace {

// The ```lua blocks of a Markdown page, in order.
std::vector<std::string> LuaBlocks(const std::string& page) {
    std::vector<std::string> blocks;
    const std::string open = "```lua\n", close = "```\n";
    // Each search resumes after the last closing fence. For a page that starts with an opening
    // fence and the line "x = 1", the fence is found at 0, the text starts at 7, the closing fence
    // is at 13 and the search goes on from 17.
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        const std::size_t end = page.find(close, at);
        // A block that is never closed ends the search and is dropped.
        if (end == std::string::npos) break;
        blocks.push_back(page.substr(at, end - at));
        at = end + close.size();
    }
    return blocks;
}

class LuaApiExamples : public scripttest::ScriptHostTest {};

TEST_F(LuaApiExamples, RunAsWritten) {
    std::ifstream in(std::string(CORVIX_SOURCE_DIR) + "/docs/lua-api.md");
    std::stringstream page;
    page << in.rdbuf();
    const std::vector<std::string> blocks = LuaBlocks(page.str());
    // Also catches a page that could not be opened: it reads as empty and yields no blocks.
    ASSERT_GE(blocks.size(), 3u) << "the start, the timers and the scene objects each have an example";

    // The content has to be written before Pack so that the template example can find its panel.
    root.Write("src/Panel/bundle.json",
               R"({"assets": [{"file": "panel.json", "name": "Panel", "type": "template"}]})");
    root.Write("src/Panel/panel.json", R"({"version": 1, "root": {"name": "Panel",
        "children": [{"name": "Buttons", "children": [{"name": "OK", "components": [{"class": "UI.PushButton"}]}]}]}})");
    Pack({{"Main.lua", "function Main() end"}});
    Corvix::LuaManager* lua = StartLua("function Main() end");
    ASSERT_NE(lua, nullptr);
    auto* facade = Corvix::AppFacade::Instance();
    // The managers are registered before any example runs, since the examples call on them from
    // their first line.
    facade->AddManager<Corvix::ResourceManager>(Corvix::ManagerName::Resource);
    facade->AddManager<Corvix::TimerManager>(Corvix::ManagerName::Timer);
    facade->AddManager<NetManager>(Corvix::ManagerName::Network);
    Corvix::test::UiStage stage;

    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("example " + std::to_string(i + 1) + ":\n" + blocks[i]);
        // The examples share one Lua state, so globals left by one are visible to the next. A
        // failure is noted without stopping, so the remaining examples still run.
        const auto r = lua->GetLuaState()->DoString(blocks[i], "=example");
        EXPECT_TRUE(r) << r.Failure().Text();
    }
    engine.Frames(180);  // the delayed parts run, and report nothing wrong
    // Errors raised in delayed callbacks do not come back through DoString, so the log is searched
    // for them.
    for (const auto& line : log.Lines())
        EXPECT_TRUE(line.type != platform::LogType::Error && line.type != platform::LogType::Exception)
            << line.text;
    EXPECT_NE(stage.Canvas()->FindChild("Panel"), nullptr) << "the template example opened its panel";
}

}  // namespace
