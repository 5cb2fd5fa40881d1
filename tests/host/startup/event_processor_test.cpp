/*
 * Checks that EventProcessor takes actions from any thread and runs them in queue order on the
 * main thread, during a frame. A frame runs what was queued before it; an action queued by a
 * running action waits for the next frame.
 */
#include "host/startup/event_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

class EventProcessorTest : public Corvix::test::EngineTest {
protected:
    // Fetches the instance on the main thread before a worker thread queues anything.
    void SetUp() override { ASSERT_NE(EventProcessor::Instance(), nullptr); }
};

TEST_F(EventProcessorTest, ActionsFromAWorkerRunInOrderOnTheMainThreadInOneFrame) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> ran;
    std::thread worker([&] {
        EventProcessor::QueueEvent([&] {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ran.push_back("first");
        });
        EventProcessor::QueueEvent([&] { ran.push_back("second"); });
    });
    // After the join both actions are surely queued, so one frame must run them both.
    worker.join();
    EXPECT_TRUE(ran.empty());  // nothing runs before the frame
    engine.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventProcessorTest, ActionsQueuedWhileFramesRunAllRunInQueueOrder) {
    constexpr int kActions = 2000;
    // Needs no lock: the worker only queues, and the actions that write here run on the main
    // thread.
    std::vector<int> ran;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kActions; ++i) EventProcessor::QueueEvent([&ran, i] { ran.push_back(i); });
        done = true;
    });
    while (!done) engine.Frames(1);
    worker.join();
    // The loop may end with actions queued after its last frame; this frame runs them.
    engine.Frames(1);
    ASSERT_EQ(ran.size(), std::size_t(kActions));
    for (int i = 0; i < kActions; ++i) ASSERT_EQ(ran[std::size_t(i)], i);
}

TEST_F(EventProcessorTest, AFailingActionIsLoggedAndActionsQueuedDuringARunWaitOneFrame) {
    std::vector<std::string> ran;
    // Queued first, so the outer action below runs only if the exception does not end the run.
    EventProcessor::QueueEvent([] { throw std::runtime_error("broken action"); });
    EventProcessor::QueueEvent([&] {
        ran.push_back("outer");
        EventProcessor::QueueEvent([&] { ran.push_back("inner"); });
    });
    engine.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
    EXPECT_EQ(log.Count(platform::LogType::Exception, "broken action"), 1);
    engine.Frames(1);  // no further QueueEvent: the inner action still runs
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace
}  // namespace Corvix
