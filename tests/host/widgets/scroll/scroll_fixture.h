#pragma once
// An overlay canvas on a manual-clock engine with the scroll and layout classes registered, and helpers
// to make elements on it.

#include <string>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace scrolltest {

class ScrollTest : public Corvix::test::EngineTest {
protected:
    ScrollTest() {
        widgets::scroll::RegisterClasses();
        canvas = platform::SceneObject::Create("canvas");
        platform::ui::EnsureElement(canvas);
        canvas->AddComponent<platform::ui::Canvas>();
    }

    // An element of that size under `parent` (the canvas when null).
    platform::ui::UiElement* MakeElement(platform::Vector2 size, platform::SceneObject* parent = nullptr,
                                         std::string name = "element") {
        platform::ui::UiElement* e = platform::ui::EnsureElement(
            platform::SceneObject::Create(std::move(name), parent ? parent : canvas));
        e->SetSizeDelta(size);
        return e;
    }

    // A component of type T on a new object of that size, created only after `configure` set its fields
    // (as a template does).
    template <class T, class F>
    T* MakeConfigured(platform::Vector2 size, platform::SceneObject* parent, F configure) {
        platform::ui::UiElement* e = MakeElement(size, parent);
        e->Owner()->SetActive(false);
        T* t = e->Owner()->template AddComponent<T>();
        configure(*t);
        e->Owner()->SetActive(true);
        return t;
    }

    platform::SceneObject* canvas = nullptr;
};

}  // namespace scrolltest
