#include "host/startup/timer_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

struct Ticker : platform::Component, ITimerBehaviour {
    std::function<void()> onUpdate;
    int updates = 0;
    void TimerUpdate() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
};

class TimerManagerTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        platform::SceneObject::Create(std::string(ManagerName::Game));
        AppFacade::Instance()->AddManager<TimerManager>(ManagerName::Timer);
        timer = AppFacade::Instance()->GetManager<TimerManager>(ManagerName::Timer);
        ASSERT_NE(timer, nullptr);
    }
    void TearDown() override {
        AppFacade::ReleaseInstance();
        EngineTest::TearDown();
    }
    std::shared_ptr<TimerInfo> Entry(const std::string& name) {
        auto* ticker = platform::SceneObject::Create(name)->AddComponent<Ticker>();
        tickers.push_back(ticker);
        return std::make_shared<TimerInfo>(name, ticker);
    }

    TimerManager* timer = nullptr;
    std::vector<Ticker*> tickers;
};

TEST_F(TimerManagerTest, RemovalDuringAnUpdateTakesEffectAtTheEndOfTheRun) {
    auto first = Entry("first");
    auto middle = Entry("middle");
    auto last = Entry("last");
    auto late = Entry("late");
    for (const auto& e : {first, middle, last}) timer->AddTimerEvent(e.get());
    timer->AddTimerEvent(first.get());  // already there: not added twice
    tickers[1]->onUpdate = [&] {
        timer->RemoveTimerEvent(first.get());   // already updated in this run
        timer->RemoveTimerEvent(middle.get());  // itself
        timer->RemoveTimerEvent(last.get());    // not reached yet: skipped
        timer->AddTimerEvent(late.get());       // appended: reached in this run
    };
    timer->Run();
    EXPECT_EQ(first->tick, 1);
    EXPECT_EQ(middle->tick, 1);
    EXPECT_EQ(last->tick, 0);
    EXPECT_EQ(late->tick, 1);
    ASSERT_EQ(timer->objects.size(), 1u);
    EXPECT_EQ(timer->objects[0].Get(), late.get());

    platform::Destroy(tickers[3]);  // a destroyed target is skipped, never reached
    timer->Run();
    EXPECT_EQ(late->tick, 1);
}

TEST_F(TimerManagerTest, StopAndResumeLeaveTheTickUnchangedInBetween) {
    auto entry = Entry("paused");
    auto stranger = Entry("stranger");
    timer->AddTimerEvent(entry.get());
    timer->Run();
    timer->StopTimerEvent(entry.get());
    timer->Run();
    timer->Run();
    EXPECT_EQ(entry->tick, 1);
    EXPECT_EQ(tickers[0]->updates, 1);
    timer->ResumeTimerEvent(entry.get());
    timer->Run();
    EXPECT_EQ(entry->tick, 2);

    // Entries that were never added are left alone.
    timer->StopTimerEvent(stranger.get());
    timer->RemoveTimerEvent(stranger.get());
    EXPECT_FALSE(stranger->stop);
    EXPECT_FALSE(stranger->deleted);
}

TEST_F(TimerManagerTest, SchedulesRunAtOnceThenEveryIntervalUntilStopped) {
    auto entry = Entry("scheduled");
    timer->AddTimerEvent(entry.get());
    // Frames of 0.5 s. The first frame starts the one-second schedule (runs in frames 1, 3, 5, 7);
    // StartTimer(2) after frame 2 runs at once and then in frame 6, beside the first schedule.
    const std::int64_t ticksAfterFrame[] = {1, 2, 3, 3, 4, 5, 6};
    for (int frame = 1; frame <= 7; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        engine.Frames(1, 0.5);
        if (frame == 1) {
            EXPECT_EQ(timer->Interval(), 1.0f);
        }
        if (frame == 2) timer->StartTimer(2);
        EXPECT_EQ(entry->tick, ticksAfterFrame[frame - 1]);
    }
    EXPECT_EQ(timer->Interval(), 2.0f);
    timer->StopTimer();
    engine.Frames(8, 0.5);
    EXPECT_EQ(entry->tick, 6);
}

TEST_F(TimerManagerTest, RunsStayOnTheirScheduleWhenFramesComeLate) {
    auto entry = Entry("steady");
    timer->AddTimerEvent(entry.get());
    // Frames of 0.375 s against the one-second schedule: each run is due a whole second after the first,
    // so the lateness of one run is not carried into the next (re-arming after each run would run in
    // frames 1, 4, 7 and 10 instead).
    std::vector<int> runFrames;
    for (int frame = 1; frame <= 12; ++frame) {
        const std::int64_t before = entry->tick;
        engine.Frames(1, 0.375);
        if (entry->tick != before) runFrames.push_back(frame);
    }
    EXPECT_EQ(runFrames, (std::vector<int>{1, 4, 7, 9, 12}));
}

TEST_F(TimerManagerTest, ScriptEntriesTickTheirFunctionWhileTheScriptKeepsThem) {
    int calls = 0;
    auto entry = std::make_unique<TimerInfo>("script", [&calls] { ++calls; });
    timer->AddTimerEvent(entry.get());
    timer->Run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(entry->tick, 1);
    entry.reset();  // the script let go of it: the entry is dropped at the end of the next run
    timer->Run();
    EXPECT_TRUE(timer->objects.empty());
}

TEST_F(TimerManagerTest, AThrowingTargetDoesNotEndTheSchedule) {
    auto entry = Entry("thrower");
    timer->AddTimerEvent(entry.get());
    tickers[0]->onUpdate = [] { throw std::runtime_error("timer target failed"); };
    engine.Frames(5, 0.5);  // runs at 0, 1 and 2 s
    EXPECT_EQ(tickers[0]->updates, 3);
    EXPECT_EQ(log.Count(platform::LogType::Exception, "timer target failed"), 3);
}

}  // namespace
}  // namespace Corvix
