#pragma once
// An engine on a manual clock for one test, and a recorder of the engine's log stream.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace Corvix::test {

// Creates an Engine on the manual clock; destroying it destroys every object the test made.
class ScopedEngine {
public:
    ScopedEngine();
    ~ScopedEngine();
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

    platform::Engine& Get() { return *engine_; }
    platform::Engine* operator->() { return engine_.get(); }
    // Runs `frames` frames of `seconds` each.
    void Frames(int frames, double seconds = 1.0 / 60.0);
    // Destroys the engine now (every object's disable and destroy hooks run); Get() is invalid afterwards.
    void Shutdown() { engine_.reset(); }

private:
    std::unique_ptr<platform::Engine> engine_;
};

// Records every line of the log stream while it exists.
class LogCapture {
public:
    struct Line {
        platform::LogType type;
        std::string text;
        std::string stackTrace;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines_; }
    // Lines of that type whose text contains `part`.
    int Count(platform::LogType type, std::string_view part = {}) const;
    void Clear() { lines_.clear(); }

private:
    platform::LogHandlerId id_;
    std::vector<Line> lines_;
};

// Fixture: `engine` runs for the test, `log` records its lines. The engine shuts down in TearDown, so
// members of a derived fixture still exist while the objects' destroy hooks run.
class EngineTest : public ::testing::Test {
protected:
    void TearDown() override { engine.Shutdown(); }

    LogCapture log;
    ScopedEngine engine;
};

}  // namespace Corvix::test
