/*
 * Registers the UI classes with reflection, supplies the keeper that preserves an element's world
 * placement when its parent changes, and offers a helper that sets a whole rectangle at once. The
 * keeper works in two steps: Hold records the world placement before the move, and the function it
 * returns writes matching local values after it.
 */
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"

namespace platform::ui {

// Base classes stand ahead of the classes that name them, as with LinearLayout before RowLayout
// and ColumnLayout.
void RegisterClasses() {
    reflect::Register<Screen>();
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

namespace {

Quaternion WorldRotation(const UiElement& e) {
    Quaternion q = e.LocalRotation();
    // Each parent's rotation is multiplied on the left, so the outermost one is applied last.
    for (const UiElement* p = e.ParentElement(); p; p = p->ParentElement()) q = p->LocalRotation() * q;
    return q;
}

Vector3 WorldScale(const UiElement& e) {
    Vector3 s = e.LocalScale();
    for (const UiElement* p = e.ParentElement(); p; p = p->ParentElement()) {
        const Vector3 ps = p->LocalScale();
        s = Vector3(s.x * ps.x, s.y * ps.y, s.z * ps.z);
    }
    return s;
}

// Under a parent scaled to 0 no local scale can restore the world scale, so the wanted value is
// kept as it is and no infinity is stored. Otherwise 6 under a parent of 2 becomes 3.
float Ratio(float a, float b) {
    return b == 0 ? a : a / b;
}

// Puts an element back at its world position, rotation and scale under its new parent (the scale exactly
// when no parent is rotated).
class ElementPlacementKeeper final : public PlacementKeeper {
public:
    // Returns an empty function for an object without an element, so the result has to be tested
    // before it is called. The placement is captured by value, since the element's world values
    // change with its parent.
    std::function<void()> Hold(SceneObject& object) override {
        const Handle<UiElement> element(object.GetComponent<UiElement>());
        if (!element) return {};
        return [element, position = element->WorldPosition(), rotation = WorldRotation(*element),
                scale = WorldScale(*element)] {
            // The handle is tested again because the element may be destroyed between the two
            // steps.
            if (!element) return;
            const UiElement* parent = element->ParentElement();
            const Quaternion parentRotation = parent ? WorldRotation(*parent) : Quaternion::Identity();
            const Vector3 parentScale = parent ? WorldScale(*parent) : Vector3::One();
            // Multiplying by the inverse of the parent's rotation cancels it, so parent times
            // local gives the recorded world rotation again.
            element->SetLocalRotation(Quaternion::Inverse(parentRotation) * rotation);
            element->SetLocalScale(Vector3(Ratio(scale.x, parentScale.x), Ratio(scale.y, parentScale.y),
                                           Ratio(scale.z, parentScale.z)));
            element->SetWorldPosition(position);
        };
    }
};

}  // namespace

void InstallPlacementKeeper() {
    // Only the address is handed over, so the keeper is static and outlives this call; calling
    // again installs the same object.
    static ElementPlacementKeeper keeper;
    SetPlacementKeeper(&keeper);
}

void ApplyRect(SceneObject& object, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
               Vector2 anchoredPosition) {
    UiElement* e = EnsureElement(&object);
    // Without an element the rectangle is dropped silently.
    if (!e) return;
    e->SetAnchorMin(anchorMin);
    e->SetAnchorMax(anchorMax);
    e->SetPivot(pivot);
    e->SetSizeDelta(sizeDelta);
    e->SetAnchoredPosition(anchoredPosition);
}

}  // namespace platform::ui
