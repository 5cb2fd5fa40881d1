#include "tests/support/ui_stage.h"

#include "platform/core/application.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace Corvix::test {

using platform::SceneObject;
using platform::Vector2;

UiStage::UiStage() {
    SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
    canvas_ = SceneObject::Create("Canvas");
    canvas_->AddComponent<platform::ui::Canvas>();
    platform::ui::EnsureElement(canvas_);
    centre_ = {float(platform::Application::ScreenWidth()) / 2,
               float(platform::Application::ScreenHeight()) / 2};
}

SceneObject* UiStage::Box(std::string name, Vector2 size, Vector2 offset, SceneObject* parent) const {
    SceneObject* o = SceneObject::Create(std::move(name), parent ? parent : canvas_);
    platform::ui::UiElement* e = platform::ui::EnsureElement(o);
    e->SetSizeDelta(size);
    e->SetAnchoredPosition(offset);
    o->AddComponent<platform::ui::Graphic>();
    return o;
}

}  // namespace Corvix::test
