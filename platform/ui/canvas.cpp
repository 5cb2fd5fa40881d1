/*
 * Resolves what an object inherits up the tree: its enabled canvas, the sorting order, the
 * combined group alpha and whether raycasts reach it. It also converts between screen pixels and
 * world units for the orthographic camera. Nothing is cached; each query walks the ancestors
 * again, so enabling, disabling or moving an object shows in the next answer. Canvases notify the
 * element beside them when switched, because that element's rect may come from the canvas. The
 * class registrations at the end include the one for UiElement.
 */
#include "platform/ui/canvas.h"

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

namespace platform::ui {
namespace {
// Disabled canvases are passed over, so they neither make canvases below them nested nor lend them
// a sorting order.
Canvas* EnabledCanvasOn(const SceneObject* object) {
    for (Canvas* c : object->GetComponents<Canvas>())
        if (c->IsEnabled()) return c;
    return nullptr;
}
}  // namespace

int Camera::PixelWidth() const {
    return pixelWidthOverride > 0 ? pixelWidthOverride : Application::ScreenWidth();
}

int Camera::PixelHeight() const {
    return pixelHeightOverride > 0 ? pixelHeightOverride : Application::ScreenHeight();
}

// The visible height is twice orthographicSize: size 5 over 1000 pixels gives 10 / 1000 = 0.01.
// Width uses the same scale, so a wider view shows more of the world. Without a height the answer
// is 0, which WorldToScreenPoint checks for before it divides.
float Camera::WorldPerPixel() const {
    const int h = PixelHeight();
    return h > 0 ? 2 * orthographicSize / float(h) : 0.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const float perPixel = WorldPerPixel();
    // Without a scale the division below is impossible; only the depth still carries meaning.
    if (perPixel <= 0) return {0, 0, world.z - position.z};
    // The camera's own position lands in the middle of the view. At 0.01 units per pixel, a width
    // of 800 and a camera at x = 0, world x = 1 becomes 100 + 400 = 500.
    return {(world.x - position.x) / perPixel + float(PixelWidth()) / 2,
            (world.y - position.y) / perPixel + float(PixelHeight()) / 2, world.z - position.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector2 screen) const {
    const float perPixel = WorldPerPixel();
    // Undoes WorldToScreenPoint in x and y: pixel 500 of 800 at 0.01 gives (500 - 400) * 0.01 = 1.
    // With a scale of 0, every screen point falls on the camera's x and y.
    return {(screen.x - float(PixelWidth()) / 2) * perPixel + position.x,
            (screen.y - float(PixelHeight()) / 2) * perPixel + position.y, 0};
}

bool Canvas::IsRootCanvas() const {
    if (!Owner()) return true;
    // The walk starts at the parent, so a second canvas on the same object does not count. A
    // nested canvas becomes a root once all canvases above it are disabled.
    for (const SceneObject* o = Owner()->Parent(); o; o = o->Parent())
        if (EnabledCanvasOn(o)) return false;
    return true;
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    if (!Owner()) return root;
    // There is no early exit: each enabled canvas further up replaces the last one found, which
    // leaves the outermost rather than the nearest.
    for (const SceneObject* o = Owner()->Parent(); o; o = o->Parent())
        if (Canvas* c = EnabledCanvasOn(o)) root = c;
    return root;
}

int Canvas::EffectiveSortingOrder() const {
    if (overrideSorting || !Owner() || !Owner()->Parent()) return sortingOrder;
    // The search must start at the parent object; from the owner it could find this canvas again
    // and recurse without end. A nested canvas with order 7 under a root with order 3 answers 3,
    // or 7 when it overrides sorting.
    const Canvas* parent = FindCanvas(Owner()->Parent());
    return parent ? parent->EffectiveSortingOrder() : sortingOrder;
}

Camera* Canvas::EventCamera() const {
    // Null also for the other modes while no camera is assigned; ScreenSize then falls back to the
    // screen.
    return renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : worldCamera.Get();
}

Vector2 Canvas::ScreenSize() const {
    // A camera's pixel overrides count here, so the canvas covers that camera's view and not the
    // whole screen.
    if (const Camera* cam = EventCamera()) return {float(cam->PixelWidth()), float(cam->PixelHeight())};
    return {float(Application::ScreenWidth()), float(Application::ScreenHeight())};
}

// An enabled root canvas outside world space dictates its element's rect (see
// UiElement::DrivingCanvas). Switching it can therefore change the rect although no setter of the
// element ran, and the listeners have to be told from here.
void Canvas::OnEnable() {
    if (UiElement* e = Owner()->GetComponent<UiElement>()) e->NotifyRectChanged();
}

void Canvas::OnDisable() {
    if (UiElement* e = Owner()->GetComponent<UiElement>()) e->NotifyRectChanged();
}

Canvas* FindCanvas(const SceneObject* object) {
    for (const SceneObject* o = object; o; o = o->Parent())
        if (Canvas* c = EnabledCanvasOn(o)) return c;
    return nullptr;
}

float GroupAlpha(const SceneObject* object) {
    float alpha = 1;
    for (const SceneObject* o = object; o; o = o->Parent())
        for (const CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
            if (!g->IsEnabled()) continue;
            // Nested groups multiply: 0.5 on the object and 0.5 on its parent give 0.25. With no
            // enabled group the result stays 1.
            alpha *= g->alpha;
            // Checked after multiplying, so the group's own alpha still counts; the walk then
            // ends, skipping later groups on the same object too.
            if (g->ignoreParentGroups) return alpha;
        }
    return alpha;
}

bool GroupsAllowRaycast(const SceneObject* object) {
    for (const SceneObject* o = object; o; o = o->Parent())
        for (const CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
            if (!g->IsEnabled()) continue;
            // Comes before the ignore test, so a group that ignores its parents can still stop
            // raycasts itself. One that lets them through shields its subtree from a blocking
            // group higher up.
            if (!g->blocksRaycasts) return false;
            if (g->ignoreParentGroups) return true;
        }
    return true;
}

void UiElement::Describe(reflect::ClassBuilder<UiElement>& c) {
    using reflect::Access;
    // Script writes go through the setters, so changes to anchors, pivot or size reach the rect
    // listeners. The rect is computed and therefore has a getter only.
    c.Name("UI.UiElement")
        .Property("anchorMin", &UiElement::AnchorMin, &UiElement::SetAnchorMin)
        .Property("anchorMax", &UiElement::AnchorMax, &UiElement::SetAnchorMax)
        .Property("pivot", &UiElement::Pivot, &UiElement::SetPivot)
        .Property("sizeDelta", &UiElement::SizeDelta, &UiElement::SetSizeDelta)
        .Property("anchoredPosition", &UiElement::AnchoredPosition, &UiElement::SetAnchoredPosition)
        .Property("localPosition", &UiElement::LocalPosition, &UiElement::SetLocalPosition)
        .Property("localRotation", &UiElement::LocalRotation, &UiElement::SetLocalRotation)
        .Property("localEulerAngles", &UiElement::LocalEulerAngles, &UiElement::SetLocalEulerAngles)
        .Property("localScale", &UiElement::LocalScale, &UiElement::SetLocalScale)
        .Property("position", &UiElement::WorldPosition, &UiElement::SetWorldPosition)
        .Property("rect", &UiElement::GetRect)
        .Method("SetSizeWithCurrentAnchors", &UiElement::SetSizeWithCurrentAnchors)
        .Enum<Axis>("Axis", {{"Horizontal", Axis::Horizontal}, {"Vertical", Axis::Vertical}})
        // The stored state, read-only for scripts, so clones copy it.
        .Field("m_AnchorMin", &UiElement::anchorMin_, Access::Read)
        .Field("m_AnchorMax", &UiElement::anchorMax_, Access::Read)
        .Field("m_Pivot", &UiElement::pivot_, Access::Read)
        .Field("m_SizeDelta", &UiElement::sizeDelta_, Access::Read)
        .Field("m_AnchoredPosition", &UiElement::anchoredPosition_, Access::Read)
        .Field("m_LocalZ", &UiElement::z_, Access::Read)
        .Field("m_LocalRotation", &UiElement::localRotation_, Access::Read)
        .Field("m_LocalScale", &UiElement::localScale_, Access::Read);
}

void Camera::Describe(reflect::ClassBuilder<Camera>& c) {
    c.Name("UI.Camera")
        .Field("position", &Camera::position)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("pixelWidthOverride", &Camera::pixelWidthOverride)
        .Field("pixelHeightOverride", &Camera::pixelHeightOverride)
        .Field("depth", &Camera::depth)
        .Property("pixelWidth", &Camera::PixelWidth)
        .Property("pixelHeight", &Camera::PixelHeight)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
}

void Canvas::Describe(reflect::ClassBuilder<Canvas>& c) {
    // sortingOrder is the stored number, renderOrder the resolved one; they can differ for a
    // nested canvas that does not override sorting.
    c.Name("UI.Canvas")
        .Enum<RenderMode>("RenderMode", {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                         {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                         {"WorldSpace", RenderMode::WorldSpace}})
        .Field("renderMode", &Canvas::renderMode)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit)
        .Field("pixelPerfect", &Canvas::pixelPerfect)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("additionalShaderChannels", &Canvas::additionalShaderChannels)
        .Property("isRootCanvas", &Canvas::IsRootCanvas)
        .Property("renderOrder", &Canvas::EffectiveSortingOrder);
}

void CanvasGroup::Describe(reflect::ClassBuilder<CanvasGroup>& c) {
    c.Name("UI.CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

}  // namespace platform::ui
