#pragma once
// UIPolygon: an invisible image whose hit area is the polygon collider of its object. It draws nothing;
// a pointer hits it where the collider contains the world point under it.

#include "platform/physics/physics.h"
#include "platform/ui/image.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class UIPolygon : public platform::ui::Image {
public:
    // The polygon collider of this object, looked up on first use (and again once it is gone); nullptr
    // when there is none, and then nothing hits the image.
    platform::physics::PolygonCollider* GetPolygon() const;

    // Whether the collider contains the world point the event camera sees at the screen point (overlay
    // canvases, without a camera, take the screen point as the world point).
    bool IsRaycastLocationValid(platform::Vector2 screen, const platform::ui::Camera* camera) const override;

    static void Describe(platform::reflect::ClassBuilder<UIPolygon>& c);

protected:
    void OnPopulateMesh(platform::ui::MeshBuilder& builder) override;

private:
    mutable platform::Handle<platform::physics::PolygonCollider> _polygon;
};
