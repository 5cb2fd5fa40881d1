#pragma once
// The stage for the paged-view tests: a manual-clock engine with the scroll classes registered, an event
// system and an overlay canvas, a scripted finger, and a journal of the calls the widgets make to Lua.

#include <functional>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/lua/reference.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/touch_script.h"
#include "tests/support/ui_stage.h"

namespace pagedtest {

// Calls as a Lua script would receive them, each written "name(arg,arg)": integers as numbers, scene
// objects by name, anything else as "?".
class CallJournal {
public:
    platform::lua::Function Recorder(std::string name);
    // The calls in order, joined by " ".
    std::string Text() const;
    void Clear() { calls_.clear(); }

private:
    std::vector<std::string> calls_;
};

class PagedTest : public Corvix::test::EngineTest {
protected:
    PagedTest() { widgets::scroll::RegisterClasses(); }
    // The widgets report trouble in the log; none of these tests expects any.
    void TearDown() override {
        for (const auto& line : log.Lines())
            EXPECT_TRUE(line.type == platform::LogType::Log || line.type == platform::LogType::Warning)
                << line.text;
        EngineTest::TearDown();
    }

    // Adds a T to `object` while it is inactive, so `configure` sets its fields before it is created (as a
    // template does), then activates the object.
    template <class T, class F>
    T* AddConfigured(platform::SceneObject* object, F configure) {
        object->SetActive(false);
        T* t = object->AddComponent<T>();
        configure(*t);
        object->SetActive(true);
        return t;
    }

    // Runs frames of `step` seconds until `done` holds; the game seconds that took (-1 when it still did
    // not hold after `limit` seconds).
    double RunUntil(const std::function<bool()>& done, double step = 0.01, double limit = 5);

    Corvix::test::UiStage stage;
    Corvix::test::TouchScript touch{engine};
    CallJournal calls;
};

}  // namespace pagedtest
