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
    for (const auto& e : {first, middle, last}) timer->AddTimerEvent(e);
    timer->AddTimerEvent(first);  // already there: not added twice
    tickers[1]->onUpdate = [&] {
        timer->RemoveTimerEvent(first);   // already updated in this run
        timer->RemoveTimerEvent(middle);  // itself
        timer->RemoveTimerEvent(last);    // not reached yet: skipped
        timer->AddTimerEvent(late);       // appended: reached in this run
    };
    timer->Run();
    EXPECT_EQ(first->tick, 1);
    EXPECT_EQ(middle->tick, 1);
    EXPECT_EQ(last->tick, 0);
    EXPECT_EQ(late->tick, 1);
    ASSERT_EQ(timer->objects.size(), 1u);
    EXPECT_EQ(timer->objects[0], late);

    platform::Destroy(tickers[3]);  // a destroyed target is skipped, never reached
    timer->Run();
    EXPECT_EQ(late->tick, 1);
}

TEST_F(TimerManagerTest, StopAndResumeLeaveTheTickUnchangedInBetween) {
    auto entry = Entry("paused");
    auto stranger = Entry("stranger");
    timer->AddTimerEvent(entry);
    timer->Run();
    timer->StopTimerEvent(entry);
    timer->Run();
    timer->Run();
    EXPECT_EQ(entry->tick, 1);
    EXPECT_EQ(tickers[0]->updates, 1);
    timer->ResumeTimerEvent(entry);
    timer->Run();
    EXPECT_EQ(entry->tick, 2);

    // Entries that were never added are left alone.
    timer->StopTimerEvent(stranger);
    timer->RemoveTimerEvent(stranger);
    EXPECT_FALSE(stranger->stop);
    EXPECT_FALSE(stranger->deleted);
}

TEST_F(TimerManagerTest, SchedulesRunAtOnceThenEveryIntervalUntilStopped) {
    auto entry = Entry("scheduled");
    timer->AddTimerEvent(entry);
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

TEST_F(TimerManagerTest, AThrowingTargetDoesNotEndTheSchedule) {
    auto entry = Entry("thrower");
    timer->AddTimerEvent(entry);
    tickers[0]->onUpdate = [] { throw std::runtime_error("timer target failed"); };
    engine.Frames(5, 0.5);  // runs at 0, 1 and 2 s
    EXPECT_EQ(tickers[0]->updates, 3);
    EXPECT_EQ(log.Count(platform::LogType::Exception, "timer target failed"), 3);
}

}  // namespace
}  // namespace Corvix
