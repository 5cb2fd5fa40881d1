/*
 * Computes an element's rect and placement from its anchors, pivot, size delta and anchored
 * position, relative to the nearest ancestor element, and maps screen points into its local space.
 * An element on an enabled root canvas outside world space takes its size and transform from the
 * canvas instead. Nothing is cached: each query walks up the parents, so results follow a setter
 * at once, at the cost of a longer walk in deep trees. Setters that affect the rect notify this
 * element's listeners and then those below it.
 */
#include "platform/ui/element.h"

#include <cmath>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/ui/canvas.h"

namespace platform::ui {
namespace {
// One counter serves all elements, so an id handed to the wrong element matches nothing there.
UiElement::ListenerId g_nextListener = 1;

UiElement* ElementOf(const SceneObject* object) {
    return object ? object->GetComponent<UiElement>() : nullptr;
}

// Runs the listeners of every element below `object` (its own element excluded).
void NotifyBelow(const SceneObject& object) {
    for (SceneObject* child : object.ChildrenSnapshot()) {
        // An element passes the notice on to its own subtree, so the direct recursion is only for
        // objects without one; doing both would notify the same elements twice.
        if (UiElement* e = ElementOf(child))
            e->NotifyRectChanged();
        else
            NotifyBelow(*child);
    }
}
}  // namespace

void UiElement::SetAnchorMin(Vector2 v) {
    anchorMin_ = v;
    NotifyRectChanged();
}

void UiElement::SetAnchorMax(Vector2 v) {
    anchorMax_ = v;
    NotifyRectChanged();
}

void UiElement::SetPivot(Vector2 v) {
    pivot_ = v;
    NotifyRectChanged();
}

void UiElement::SetSizeDelta(Vector2 v) {
    sizeDelta_ = v;
    NotifyRectChanged();
}

// Runs no listeners: GetRect is measured from the pivot and does not depend on the position.
void UiElement::SetAnchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
}

void UiElement::SetLocalRotation(Quaternion q) {
    localRotation_ = q;
}

void UiElement::SetLocalScale(Vector3 s) {
    localScale_ = s;
}

UiElement* UiElement::ParentElement() const {
    // Objects without an element are skipped, so the layout parent may be several levels up.
    for (SceneObject* o = Owner() ? Owner()->Parent() : nullptr; o; o = o->Parent())
        if (UiElement* e = ElementOf(o)) return e;
    return nullptr;
}

const Canvas* UiElement::DrivingCanvas() const {
    if (!Owner()) return nullptr;
    const Canvas* c = Owner()->GetComponent<Canvas>();
    if (!c || !c->IsEnabled() || c->renderMode == RenderMode::WorldSpace || !c->IsRootCanvas())
        return nullptr;
    return c;
}

Vector2 UiElement::ParentSize() const {
    const UiElement* parent = ParentElement();
    return parent ? parent->Size() : Vector2::Zero();
}

Rect UiElement::GetRect() const {
    Vector2 size;
    if (const Canvas* c = DrivingCanvas()) {
        const float scale = c->scaleFactor > 0 ? c->scaleFactor : 1.0f;
        // A screen 1920 pixels wide at scale 2 gives a rect 960 wide, which LocalToWorld scales up
        // again. A scale of zero or less counts as 1 here, to keep the division valid.
        size = c->ScreenSize() / scale;
    } else {
        // The anchors claim a share of the parent and the delta is added: parent width 400,
        // anchors 0.25 to 0.75 and delta 20 give 200 + 20 = 220. With equal anchors, or no parent,
        // the delta is the whole size.
        size = Vector2::Scale(ParentSize(), anchorMax_ - anchorMin_) + sizeDelta_;
    }
    // The pivot is the local origin: width 220 with pivot 0.5 starts at -110.
    return {-Vector2::Scale(pivot_, size), size};
}

void UiElement::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = int(axis);
    Vector2 delta = sizeDelta_;
    // Solves GetRect's size formula for the delta: for size 300, parent 400 and anchors spanning
    // half of it, 300 - 200 = 100. While a canvas drives the element, the delta is stored but the
    // rect keeps following the canvas.
    delta[i] = size - ParentSize()[i] * (anchorMax_[i] - anchorMin_[i]);
    SetSizeDelta(delta);
}

Vector3 UiElement::LocalPosition() const {
    const UiElement* parent = ParentElement();
    if (!parent) return {anchoredPosition_.x, anchoredPosition_.y, z_};
    const Rect pr = parent->GetRect();
    // The pivot also picks the point between the two anchors. For a parent of width 400 and pivot
    // 0.5, its rect starts at -200; anchors 0 to 0.5 with pivot 0.5 give 0.25, so the reference is
    // -200 + 100 = -100, and an anchored x of 10 ends at -90.
    const Vector2 anchor = anchorMin_ + Vector2::Scale(anchorMax_ - anchorMin_, pivot_);
    const Vector2 reference = pr.Position() + Vector2::Scale(pr.Size(), anchor);
    const Vector2 p = reference + anchoredPosition_;
    return {p.x, p.y, z_};
}

void UiElement::SetLocalPosition(Vector3 p) {
    const Vector3 now = LocalPosition();
    // The anchor reference does not depend on the anchored position, so shifting by the difference
    // is enough and the anchor formula need not be inverted.
    anchoredPosition_ += Vector2(p.x - now.x, p.y - now.y);
    z_ = p.z;
}

Matrix4x4 UiElement::LocalToWorld() const {
    // The canvas replaces the element's own position, rotation and scale. In an overlay, world
    // units are screen pixels; with a camera, a scale factor of 2 at 0.01 units per pixel gives
    // 0.02.
    if (const Canvas* c = DrivingCanvas()) {
        const Vector2 screen = c->ScreenSize();
        const Vector2 anchor = Vector2::Scale(screen, pivot_);
        float scale = c->scaleFactor;
        Vector3 origin(anchor.x, anchor.y, 0);
        if (const Camera* cam = c->EventCamera()) {
            scale *= cam->WorldPerPixel();
            origin = cam->ScreenToWorldPoint(anchor);
        }
        return Matrix4x4::TRS(origin, Quaternion::Identity(), Vector3(scale, scale, scale));
    }
    const Matrix4x4 local = Matrix4x4::TRS(LocalPosition(), localRotation_, localScale_);
    const UiElement* parent = ParentElement();
    return parent ? parent->LocalToWorld() * local : local;
}

Vector3 UiElement::WorldPosition() const {
    return LocalToWorld().MultiplyPoint3x4(Vector3::Zero());
}

void UiElement::SetWorldPosition(Vector3 p) {
    const UiElement* parent = ParentElement();
    // Local positions are measured in the parent element's space, so the world point is taken
    // there first.
    SetLocalPosition(parent ? parent->WorldToLocal().MultiplyPoint3x4(p) : p);
}

std::array<Vector3, 4> UiElement::LocalCorners() const {
    const Rect r = GetRect();
    return {Vector3(r.XMin(), r.YMin()), Vector3(r.XMin(), r.YMax()), Vector3(r.XMax(), r.YMax()),
            Vector3(r.XMax(), r.YMin())};
}

std::array<Vector3, 4> UiElement::WorldCorners() const {
    const Matrix4x4 m = LocalToWorld();
    std::array<Vector3, 4> corners = LocalCorners();
    for (Vector3& c : corners) c = m.MultiplyPoint3x4(c);
    return corners;
}

UiElement::ListenerId UiElement::AddRectChangedListener(std::function<void()> listener) {
    const ListenerId id = g_nextListener++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void UiElement::RemoveRectChangedListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void UiElement::NotifyRectChanged() {
    // A listener may add or remove listeners; it runs over a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        if (listener) listener();
    // Rects below can depend on this one through their anchors, so they are notified too, after
    // this element's own listeners.
    if (Owner()) NotifyBelow(*Owner());
}

UiElement* EnsureElement(SceneObject* object) {
    if (!object) return nullptr;
    if (UiElement* e = ElementOf(object)) return e;
    return object->AddComponent<UiElement>();
}

bool ScreenPointToLocalPointInRectangle(const UiElement* element, Vector2 screen, const Camera* camera,
                                        Vector2& out) {
    if (!element) return false;
    const Matrix4x4 m = element->LocalToWorld();
    const Vector3 planePoint = m.MultiplyPoint3x4(Vector3::Zero());
    const Vector3 normal = m.MultiplyVector(Vector3::Forward()).Normalized();
    // Without a camera the pixel is used as the world position, which matches the overlay
    // transform in LocalToWorld.
    Vector3 origin(screen.x, screen.y, 0);
    if (camera) {
        origin = camera->ScreenToWorldPoint(screen);
        origin.z = camera->position.z;
    }
    const Vector3 direction = Vector3::Forward();
    const float denominator = Vector3::Dot(direction, normal);
    // The element is seen edge-on, so the view ray has no single point where it meets the plane.
    if (std::fabs(denominator) < 1e-6f) return false;
    // The distance is signed: a plane behind the ray's origin still gives a hit.
    const float t = Vector3::Dot(planePoint - origin, normal) / denominator;
    const Vector3 hit = origin + direction * t;
    const Matrix4x4 inverse = m.Inverse();
    // Without an inverse there is no way back to local space; like the other failures, this leaves
    // out untouched.
    if (inverse == Matrix4x4::Zero()) return false;
    out = Vector2(inverse.MultiplyPoint3x4(hit));
    return true;
}

bool RectangleContainsScreenPoint(const UiElement* element, Vector2 screen, const Camera* camera) {
    Vector2 local;
    // The order matters: local is only set once the conversion succeeds. Both it and the rect are
    // measured from the pivot, so they compare directly.
    return ScreenPointToLocalPointInRectangle(element, screen, camera, local) &&
           element->GetRect().Contains(local);
}

}  // namespace platform::ui
