#pragma once
// An overlay canvas with an event dispatcher on a manual-clock engine, the input classes registered, and
// a helper to make text fields with their own text display.

#include <string>

#include "host/widgets/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace inputtest {

class InputTest : public Corvix::test::EngineTest {
protected:
    InputTest() {
        widgets::input::RegisterClasses();
        platform::SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
        canvas = platform::SceneObject::Create("canvas");
        platform::ui::EnsureElement(canvas);
        canvas->AddComponent<platform::ui::Canvas>();
    }

    // A field of type T under `parent` (the canvas when null), with its text display "mask/Text".
    template <class T>
    T* MakeField(platform::SceneObject* parent = nullptr) {
        platform::SceneObject* o = platform::SceneObject::Create("field", parent ? parent : canvas);
        platform::ui::EnsureElement(o)->SetSizeDelta({400, 60});
        platform::SceneObject* mask = platform::SceneObject::Create("mask", o);
        platform::ui::EnsureElement(mask);
        platform::SceneObject* label = platform::SceneObject::Create("Text", mask);
        platform::ui::EnsureElement(label);
        T* field = o->template AddComponent<T>();
        field->textComponent = label->AddComponent<platform::ui::Text>();
        return field;
    }

    // Types `text` into the selected field and lets the frame take it.
    void Type(std::string text) {
        platform::InputInjector::Type(std::move(text));
        engine.Frames(1);
    }

    platform::SceneObject* canvas = nullptr;
};

}  // namespace inputtest
