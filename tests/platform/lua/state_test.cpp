/*
 * Exercises the Lua state from the host side: calls by name, interruption, references, native
 * modules, script loading and printing. Most tests define globals with a chunk, reach them through
 * C++ handles, and then check the returned values or the log. A function that cannot be found
 * gives an empty optional, while a call that was made and failed gives a result with an error
 * message. Handles may outlive the state, and they then report that it is closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "tests/platform/lua/lua_fixture.h"
#include "tests/platform/lua/test_classes.h"

namespace luatest {
namespace {

using platform::reflect::Value;
using ::testing::HasSubstr;
using ::testing::Not;

using State = WidgetTest;

TEST_F(State, NamedCallsFindDottedPathsAndReportMissingOnes) {
    Run("PGame = { Inner = {} } function PGame.OnEvent(name, a) return name .. ':' .. tostring(a), 2 end "
        "function PGame.Inner.Deep() return 'deep' end function Top() return 'top' end");
    const std::array<Value, 2> args{Value("Ready"), Value(5)};
    auto r = lua.CallGlobal("PGame", "OnEvent", args);
    // The optional says that the function was found, and the result inside it says that the call
    // succeeded. Both must hold before the results are read.
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(r->Results(), (platform::lua::Values{Value("Ready:5"), Value(2)}));
    EXPECT_EQ(lua.CallFunction("PGame.Inner.Deep", {})->First(), Value("deep"));
    EXPECT_EQ(lua.CallFunction("Top", {})->First(), Value("top"));
    // The paths break at different points: at the first table, at the last name, at a step through
    // a function, and at a plain global.
    for (const char* missing : {"Game.OnInitOK", "PGame.Nope", "PGame.OnEvent.x", "Nope"}) {
        SCOPED_TRACE(missing);
        // Each path must log its own warning, so lines from the previous one are dropped first.
        log.Clear();
        EXPECT_FALSE(lua.CallFunction(missing, {}).has_value());
        EXPECT_EQ(log.Count(platform::LogType::Warning, std::string(missing) + " does not exist"), 1);
    }
}

// What a SIGINT or SIGTERM handler does (here from another thread, as a signal may arrive on one): the
// running script stops with a Lua error at its next interpreted instruction, and the state goes on.
TEST_F(State, InterruptScriptsStopsTheRunningScriptOnly) {
    platform::lua::InterruptScripts();  // nothing runs: nothing to stop
    EXPECT_EQ(Eval("1 + 1"), Value(2));
    std::atomic<bool> ended{false};
    // One request could arrive before the loop has begun and stop nothing, so the thread repeats
    // it until told to end.
    std::thread signaller([&] {
        while (!ended.load()) {
            platform::lua::InterruptScripts();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The first loop calls a function on each turn. The second switches off LuaJIT's compiler
    // first, so its empty loop stays interpreted and can notice the request.
    for (const char* loop : {"while true do os.clock() end", "jit.off() while true do end"}) {
        SCOPED_TRACE(loop);
        EXPECT_THAT(ErrorOf(loop), HasSubstr(std::string(platform::lua::kInterruptedMessage)));
    }
    // The flag must be set before join, or the thread never ends. The checks above use EXPECT
    // because leaving the test with a joinable std::thread would terminate the program.
    ended.store(true);
    signaller.join();
    lua.DoString("x = 0");  // a hook set just as the last loop ended fires here, once
    Run("x = 1");
    EXPECT_EQ(Eval("x"), Value(1));
}

TEST_F(State, ReferencesAndTableMethods) {
    Run("Panel = { name = 'p' } function Panel:Title(suffix) return self.name .. suffix end "
        "function Panel.Twice(x) return x * 2 end");
    platform::lua::Table panel = lua.GetTable("Panel");
    ASSERT_TRUE(panel.IsValid());
    EXPECT_EQ(panel.Get("name"), Value("p"));
    const Value suffix("!");
    // CallMethod passes the table itself as the first argument, so self.name is 'p' and the result
    // is 'p!'.
    EXPECT_EQ(panel.CallMethod("Title", std::span<const Value>(&suffix, 1))->First(), Value("p!"));
    EXPECT_FALSE(panel.CallMethod("Missing", {}).has_value());
    platform::lua::Function twice = panel.GetFunction("Twice");
    EXPECT_TRUE(twice.IsValid());
    // The field exists but holds a string, so the function reference is invalid.
    EXPECT_FALSE(panel.GetFunction("name").IsValid());
    EXPECT_FALSE(lua.GetTable("NoTable").IsValid());
    // The reference keeps the function alive after Lua dropped its own name for it.
    Run("Panel = nil");
    lua.FullGC();
    EXPECT_EQ(twice.Call(21).First(), Value(42));
    // Releasing by hand empties this handle. A later call returns a failure with a message instead
    // of reaching Lua.
    twice.Release();
    EXPECT_FALSE(twice.IsValid());
    EXPECT_THAT(twice.CallList({}).Failure().message, HasSubstr("no function"));
}

TEST_F(State, CallAndLogRunsValidFunctionsAndLogsTheirErrors) {
    Run("Got = nil function Keep(a, b) Got = a .. b end function Fail() error('boom') end");
    // Lua's concatenation turns the number 2 into text, so Got becomes 'x2' and shows that both
    // arguments arrived in order.
    EXPECT_TRUE(lua.GetFunction("Keep").CallAndLog(std::string("x"), 2));
    EXPECT_EQ(Eval("Got"), Value("x2"));
    EXPECT_FALSE(lua.GetFunction("Fail").CallAndLog());
    EXPECT_EQ(log.Count(platform::LogType::Error, "boom"), 1);
    log.Clear();
    EXPECT_FALSE(platform::lua::Function().CallAndLog(1));  // nothing to call: no call and no line
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(State, ReferencesAfterTheStateClosed) {
    Run("function F() return 1 end T = {} w = Corvix.Widget() w.OnDone = function() end");
    platform::lua::Function f = lua.GetFunction("F");
    platform::lua::Table t = lua.GetTable("T");
    auto* w = dynamic_cast<Widget*>(Eval("w").AsObject());
    ASSERT_NE(w, nullptr);
    // The script set OnDone, which stored a wrapper around a Lua function in the widget. Copying
    // it now gives the host a callback that still refers to the state after it closes.
    std::function<void(int)> callback = w->onDone;  // a host copy outliving Lua's object
    // Nobody releases this second handle by hand, so its destructor also runs after the close.
    platform::lua::Function copy = f;
    lua.Close();
    EXPECT_FALSE(lua.IsOpen());
    EXPECT_FALSE(f.IsValid());
    EXPECT_FALSE(t.IsValid());
    EXPECT_THAT(f.CallList({}).Failure().message, HasSubstr("closed"));
    EXPECT_FALSE(t.CallMethod("x", {}).has_value());
    f.Release();
    t.Release();
    callback(1);  // logged, not a crash
    EXPECT_GE(log.Count(platform::LogType::Error, "closed"), 1);
    EXPECT_FALSE(lua.CallFunction("F", {}).has_value());
    EXPECT_FALSE(lua.DoString("return 1").Ok());
}

TEST_F(State, NativeModulesAreRequired) {
    // The cjson decoder raises on bad text, which pcall turns into false, while cjson.safe returns
    // nil. The extra parentheses around pcall keep its first result and drop the message.
    const struct {
        const char* chunk;
        Value expected;
    } cases[] = {
        {"return require('cjson').encode({a = {1, 2}})", Value(R"({"a":[1,2]})")},
        {"return require('cjson').decode('[1,\"x\"]')[2]", Value("x")},
        {"return require('cjson.safe').decode('{bad') == nil", Value(true)},
        {"return (pcall(require('cjson').decode, '{bad'))", Value(false)},
        {"local l = require('lpeg') return l.match(l.C(l.R('az') ^ 1), 'hello1')", Value("hello")},
        {"return type(require('pb').encode)", Value("function")},
        {"return type(require('protobuf.c').register)", Value("function")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(Run(c.chunk).at(0), c.expected);
    }
}

TEST_F(State, ScriptsComeOnlyThroughTheReader) {
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> scripts{
        {"Logic/Util", "return { x = 5 }"}, {"Main.lua", "ran = (ran or 0) + 1 return 'main'"}};
    // The reader refers to the local map, so scripts may be loaded through it only while this test
    // runs. An empty optional means that there is no such script.
    lua.SetScriptReader([&scripts](std::string_view name) -> std::optional<std::string> {
        auto it = scripts.find(name);
        if (it == scripts.end()) return std::nullopt;
        return it->second;
    });
    // require turns dots into slashes before it asks the reader, so 'Logic.Util' is looked up as
    // 'Logic/Util'. DoFile passes 'Main.lua' as written.
    EXPECT_EQ(Eval("require('Logic.Util').x"), Value(5));
    EXPECT_EQ(lua.DoFile("Main.lua").First(), Value("main"));
    auto missing = lua.DoFile("Logic/Gone");
    ASSERT_FALSE(missing.Ok());
    EXPECT_THAT(missing.Failure().message, HasSubstr("Logic/Gone"));
    EXPECT_THAT(ErrorOf("require 'Logic.Gone'"), HasSubstr("no script 'Logic/Gone'"));
    // No search of the disk through package.path or native libraries.
    EXPECT_THAT(ErrorOf("require 'Logic.Gone'"), Not(HasSubstr(".so")));
    // The support scripts are found by name without the reader knowing them.
    EXPECT_TRUE(lua.Start());
    EXPECT_EQ(Eval("type(FrameEvents.Update.Add)"), Value("function"));
}

TEST_F(State, AMissingScriptNamesThePlacesTheReaderSearched) {
    // The second callback does not load anything: it returns the text that goes into the error,
    // here for a reader that finds nothing.
    lua.SetScriptReader(
        [](std::string_view) -> std::optional<std::string> { return std::nullopt; },
        [](std::string_view name) { return "/a/" + std::string(name) + ", /b/" + std::string(name); });
    EXPECT_EQ(lua.DoFile("Main.lua").Failure().message,
              "cannot find script 'Main.lua' (searched, in order: /a/Main.lua, /b/Main.lua)");
    EXPECT_THAT(ErrorOf("require 'Logic.Gone'"),
                HasSubstr("no script 'Logic/Gone' (searched, in order: /a/Logic/Gone, /b/Logic/Gone)"));
}

TEST_F(State, PrintGoesToTheSink) {
    Run("print('to the log', 1)");
    // Until a sink is set, print writes to the log with its arguments joined by tabs.
    EXPECT_EQ(log.Count(platform::LogType::Log, "to the log\t1"), 1);
    std::vector<std::string> lines;
    lua.SetPrintSink([&lines](std::string_view line) { lines.emplace_back(line); });
    Run("print('a', nil, true, Corvix.Shade.Deep) print()");
    // The enum member prints as its number, 3, and print without arguments still delivers one
    // empty line.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\tnil\ttrue\t3", ""}));
}

}  // namespace
}  // namespace luatest
