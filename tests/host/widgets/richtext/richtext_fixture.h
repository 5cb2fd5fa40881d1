#pragma once
// A canvas on a manual-clock engine with the rich-text classes registered and copies enabled, an emoji
// skeleton and its (hidden) prototype, and helpers to make texts on the canvas.

#include <memory>
#include <string>
#include <vector>

#include "host/widgets/richtext/richtext.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/cloner.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace richtexttest {

class RichTextTest : public Corvix::test::EngineTest {
protected:
    static constexpr int kFontSize = 30;

    RichTextTest() {
        widgets::richtext::RegisterClasses();
        platform::reflect::InstallComponentCloner();
        canvas = platform::SceneObject::Create("canvas");
        canvas->AddComponent<platform::ui::UiElement>();
        canvas->AddComponent<platform::ui::Canvas>();
        prototypeObject = platform::SceneObject::Create("emoji", canvas);
        prototypeObject->SetActive(false);
        prototype = prototypeObject->AddComponent<platform::skeleton::SkeletonGraphic>();
        prototype->skeletonData = emojiData.get();
    }

    // A text of type T (font size 30, one unwrapped line in a 600 by 100 rectangle) under `parent`
    // (the canvas when null).
    template <class T>
    T* MakeText(platform::SceneObject* parent = nullptr) {
        platform::SceneObject* o = platform::SceneObject::Create("text", parent ? parent : canvas);
        platform::ui::EnsureElement(o)->SetSizeDelta({600, 100});
        T* t = o->template AddComponent<T>();
        t->SetFont(platform::ui::Font::Default());
        t->SetFontSize(kFontSize);
        t->SetHorizontalOverflow(platform::ui::HorizontalWrapMode::Overflow);
        return t;
    }

    static std::unique_ptr<platform::skeleton::SkeletonData> Skeleton(std::vector<std::string> names) {
        std::vector<platform::skeleton::Animation> animations;
        for (std::string& name : names) animations.push_back({std::move(name), 1});
        return std::make_unique<platform::skeleton::SkeletonData>("emoji", std::move(animations));
    }

    std::unique_ptr<platform::skeleton::SkeletonData> emojiData =
        Skeleton({"laugh", "luck", "smile", "Love", "halloween9"});
    platform::SceneObject* canvas = nullptr;
    platform::SceneObject* prototypeObject = nullptr;
    platform::skeleton::SkeletonGraphic* prototype = nullptr;
};

}  // namespace richtexttest
