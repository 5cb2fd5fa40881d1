/*
 * Drives Lua handlers and coroutines from a manual-clock engine and checks when each one runs. The
 * scripts append words to a global table named marks, the test advances frames, and the joined
 * words give the order of calls. Handlers come in either from Lua through FrameEvents or from C++
 * through the driver, and both end up in the same lists. The state must be started and the driver
 * attached before a script adds a handler or waits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/lua/driver.h"
#include "tests/platform/lua/lua_fixture.h"

namespace luatest {
namespace {

using platform::reflect::Value;
using ::testing::HasSubstr;

class Frames : public LuaTest {
protected:
    // The driver needs a started state to attach to, and waits need it as their routine host.
    // ASSERT ends the setup at the first failure, so later steps do not run on a half-built
    // driver.
    void SetUp() override {
        ASSERT_TRUE(lua.Start());
        auto* holder = platform::SceneObject::Create("managers");
        driver = holder->AddComponent<platform::lua::FrameDriver>();
        ASSERT_TRUE(driver->Attach(lua));
        lua.SetRoutineHost(driver);
    }
    // A script must have made marks a table first, or the concatenation fails and there is no
    // string to dereference. An empty table reads as an empty string.
    std::string Marks() { return *Eval("table.concat(marks, ' ')").As<std::string>(); }

    platform::lua::FrameDriver* driver = nullptr;
};

TEST_F(Frames, EventsCallTheirPairsEachFrame) {
    Run(R"(
        marks = {}
        obj = { name = 'a' }
        function obj.Tick(self, extra) marks[#marks + 1] = self.name .. tostring(extra or '') end
        function Late(extra) marks[#marks + 1] = 'late' .. tostring(extra or '') end
        function Fixed(extra) marks[#marks + 1] = 'fixed' .. tostring(extra or '') end
        FrameEvents.Update:Add(obj.Tick, obj)
        FrameEvents.Update:Add(obj.Tick, obj)
        FrameEvents.LateUpdate:Add(Late)
    )");
    engine.Frames(1, 0.01);
    EXPECT_EQ(Marks(), "a a late");
    // The pair was added twice and one Remove takes away one copy, so the next frame still marks a
    // single 'a'.
    Run("marks = {} FrameEvents.Update:Remove(obj.Tick, obj) FrameEvents.FixedUpdate:Add(Fixed)");
    engine.Frames(1, 0.04);                    // two fixed steps, before the frame's own hooks
    EXPECT_EQ(Marks(), "fixed fixed a late");  // handlers get their table and nothing else
    EXPECT_EQ(Eval("FrameEvents.Update:Remove(obj.Tick, obj)"), Value(true));
    EXPECT_EQ(Eval("FrameEvents.Update:Remove(obj.Tick, obj)"), Value(false));
    EXPECT_EQ(Eval("FrameEvents.Update:Count()"), Value(0));
}

TEST_F(Frames, TheDriverAddsAndRemovesHeldPairs) {
    using platform::lua::FrameEvent;
    Run(R"(
        marks = {}
        obj = { name = 'held' }
        function obj.Tick(self, dt) marks[#marks + 1] = self.name .. ':' .. tostring(dt) end
    )");
    const platform::lua::Table obj = lua.GetTable("obj");
    const platform::lua::Function tick = obj.GetFunction("Tick");
    // The same pair joins two events, and each keeps its own entry: removing it from LateUpdate
    // leaves the Update entry for the driver to remove.
    ASSERT_TRUE(driver->Add(FrameEvent::Update, tick, obj));
    ASSERT_TRUE(driver->Add(FrameEvent::LateUpdate, tick, obj));
    engine.Frames(1, 0.25);
    EXPECT_EQ(Marks(), "held:nil held:nil");  // the table only, as Lua's own handlers get
    // The pair is the script's own function and table: Lua's own Remove finds it.
    EXPECT_EQ(Eval("FrameEvents.LateUpdate:Remove(obj.Tick, obj)"), Value(true));
    EXPECT_TRUE(driver->Remove(FrameEvent::Update, tick, obj));
    EXPECT_FALSE(driver->Remove(FrameEvent::Update, tick, obj)) << "removed already";
    // Removing an absent pair returns false without an error line, unlike the refused adds that
    // follow.
    EXPECT_EQ(log.Count(platform::LogType::Error), 0);

    // Gone references and a detached driver are refused with an error line.
    platform::lua::State other;
    // This function and table are live, but they belong to another state, so the driver must
    // refuse them.
    ASSERT_TRUE(other.DoString("t = {} function t.f() end"));
    const platform::lua::Table foreign = other.GetTable("t");
    EXPECT_FALSE(driver->Add(FrameEvent::Update, foreign.GetFunction("f"), foreign));
    EXPECT_EQ(log.Count(platform::LogType::Error, "FrameEvents:Add failed"), 1);
    EXPECT_FALSE(driver->Add(FrameEvent::Update, {}, obj));
    driver->Detach();
    EXPECT_FALSE(driver->Add(FrameEvent::Update, tick, obj));
    // Counts the empty function and the detached driver.
    EXPECT_EQ(log.Count(platform::LogType::Error, "the function, its table or the event is gone"), 2);
}

TEST_F(Frames, AFailingHandlerIsLoggedAndTheOthersRun) {
    Run(R"(
        marks = {}
        FrameEvents.Update:Add(function() error('tick failed') end)
        FrameEvents.Update:Add(function() marks[#marks + 1] = 'second' end)
        FrameEvents.Update:Add(function() FrameEvents.Update:Add(function() marks[#marks + 1] = 'added' end) end)
    )");
    engine.Frames(1);
    EXPECT_EQ(Marks(), "second");  // added during the raise: from the next frame on
    EXPECT_EQ(log.Count(platform::LogType::Error, "tick failed"), 1);
    // The third handler adds one more function each frame. In the second frame the first addition
    // runs, while the one added during that frame waits, so 'added' appears once.
    engine.Frames(1);
    EXPECT_EQ(Marks(), "second second added");
}

TEST_F(Frames, WaitsResumeOnTheHostsRoutines) {
    Run(R"(
        marks = {}
        co = Routine.Start(function(first)
          marks[#marks + 1] = first
          Routine.NextFrame()
          marks[#marks + 1] = 'frame'
          Routine.Seconds(0.5)
          marks[#marks + 1] = 'seconds'
          Routine.EndOfFrame()
          marks[#marks + 1] = 'end'
        end, 'start')
    )");
    // Start runs the body at once up to its first wait and passes 'start' as its argument, so a
    // mark exists before any frame.
    EXPECT_EQ(Marks(), "start");
    engine.Frames(1, 0.25);
    EXPECT_EQ(Marks(), "start frame");
    engine.Frames(1, 0.25);
    EXPECT_EQ(Marks(), "start frame");
    // The 0.5 second wait began in the first frame. The second frame brings it to 0.25 and this
    // one to 0.5, and the end-of-frame wait then finishes within the same frame.
    engine.Frames(1, 0.25);
    EXPECT_EQ(Marks(), "start frame seconds end");
    EXPECT_EQ(Eval("coroutine.status(co)"), Value("dead"));
}

TEST_F(Frames, StoppedFailingAndHostlessWaits) {
    Run(R"(
        marks = {}
        stopped = Routine.Start(function() Routine.NextFrame() marks[#marks + 1] = 'not stopped' end)
        Routine.Stop(stopped)
        Routine.Start(function() Routine.NextFrame() error('late failure') end)
    )");
    // The second frame shows that a routine that failed is not resumed and logged again.
    engine.Frames(2);
    EXPECT_EQ(Marks(), "");
    EXPECT_EQ(log.Count(platform::LogType::Error, "late failure"), 1);
    EXPECT_THAT(ErrorOf("Routine.NextFrame()"), HasSubstr("inside a coroutine"));
    // The driver was the routine host. Without it the wait fails, and the error comes out of
    // Routine.Start because the body runs inside that call.
    platform::Destroy(driver);
    EXPECT_THAT(ErrorOf("Routine.Start(function() Routine.NextFrame() end)"), HasSubstr("routine host"));
}

}  // namespace
}  // namespace luatest
