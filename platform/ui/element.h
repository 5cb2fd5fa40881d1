#pragma once
// UI elements: the rectangle of a scene object laid out against its parent element.
//
// An element stores anchors (fractions of the parent rectangle), a pivot (a fraction of its own
// rectangle), a size delta and an anchored position (the pivot's offset from the anchor reference
// point). Its rectangle size and local position are computed from the parent element on every read, so
// they are never stale. The parent element is the element of the nearest ancestor object that has one;
// without one the parent rectangle is empty. An element whose object carries a root canvas in overlay or
// camera mode is driven by that canvas: it covers the screen.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

class Camera;
class Canvas;

enum class Axis { Horizontal = 0, Vertical = 1 };

class UiElement : public Component {
public:
    using ListenerId = std::uint64_t;

    Vector2 AnchorMin() const { return anchorMin_; }
    Vector2 AnchorMax() const { return anchorMax_; }
    Vector2 Pivot() const { return pivot_; }
    Vector2 SizeDelta() const { return sizeDelta_; }
    Vector2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    // Changes only the pivot: anchors, size delta and anchored position keep their values.
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);

    // Position relative to the parent element's pivot; setting it rewrites the anchored position and z.
    Vector3 LocalPosition() const;
    void SetLocalPosition(Vector3 p);
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q);
    Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 s);

    // The rectangle in local space: its corner at -pivot * size.
    Rect GetRect() const;
    Vector2 Size() const { return GetRect().Size(); }
    // Sets the rectangle's size along one axis by changing only that axis of the size delta.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The element of the nearest ancestor that has one; nullptr for none.
    UiElement* ParentElement() const;
    Matrix4x4 LocalToWorld() const;
    Matrix4x4 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vector3 WorldPosition() const;
    // Moves the element so its pivot lands on `p` in world space.
    void SetWorldPosition(Vector3 p);
    // The rectangle's corners: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> LocalCorners() const;
    std::array<Vector3, 4> WorldCorners() const;

    // Called after any value that changes this rectangle (or an ancestor's) changes. Returns an id for
    // RemoveRectChangedListener (never 0).
    ListenerId AddRectChangedListener(std::function<void()> listener);
    void RemoveRectChangedListener(ListenerId id);
    // Runs the listeners of this element and of every element below it.
    void NotifyRectChanged();

    static void Describe(reflect::ClassBuilder<UiElement>& c);

private:
    // The root canvas on this object that drives the element, if any.
    const Canvas* DrivingCanvas() const;
    Vector2 ParentSize() const;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f}, sizeDelta_{100, 100};
    Vector2 anchoredPosition_;
    float z_ = 0;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
};

// The element of `object`, added when it has none (nullptr only for a null object).
UiElement* EnsureElement(SceneObject* object);

// Where the screen point `screen` meets the element's plane, in the element's local space. The ray comes
// through `camera`, or straight along z when camera is null (overlay: screen = world). False (out left
// untouched) when the ray runs parallel to the plane or the element is null.
bool ScreenPointToLocalPointInRectangle(const UiElement* element, Vector2 screen, const Camera* camera,
                                        Vector2& out);
// Whether the screen point lies inside the element's rectangle (seen as above).
bool RectangleContainsScreenPoint(const UiElement* element, Vector2 screen, const Camera* camera);

}  // namespace platform::ui
