#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"

namespace platform::ui {

void RegisterClasses() {
    reflect::Register<UiElement>();
    reflect::Register<Camera>();
    reflect::Register<Canvas>();
    reflect::Register<CanvasGroup>();
    reflect::Register<ReferenceScaler>();
    reflect::Register<Texture>();
    reflect::Register<Sprite>();
    reflect::Register<SpriteAtlas>();
    reflect::Register<Shader>();
    reflect::Register<Material>();
    reflect::Register<Renderer>();
    reflect::Register<Graphic>();
    reflect::Register<MaskableGraphic>();
    reflect::Register<MeshModifier>();
    reflect::Register<Image>();
    reflect::Register<RawImage>();
    reflect::Register<Shadow>();
    reflect::Register<Outline>();
    reflect::Register<Font>();
    reflect::Register<Text>();
    RegisterInputClasses();
    RegisterEventClasses();
    reflect::Register<ClickSignal>();
    reflect::Register<Vector2Signal>();
    reflect::Register<TextSignal>();
    reflect::Register<PushButton>();
    reflect::Register<ScrollView>();
    reflect::Register<TextField>();
    reflect::Register<LinearLayout>();
    reflect::Register<RowLayout>();
    reflect::Register<ColumnLayout>();
}

void ApplyRect(SceneObject& object, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
               Vector2 anchoredPosition) {
    UiElement* e = EnsureElement(&object);
    if (!e) return;
    e->SetAnchorMin(anchorMin);
    e->SetAnchorMax(anchorMax);
    e->SetPivot(pivot);
    e->SetSizeDelta(sizeDelta);
    e->SetAnchoredPosition(anchoredPosition);
}

}  // namespace platform::ui
