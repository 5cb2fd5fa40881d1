/*
 * Copies the element's world, anchored and local positions into reflected fields on each update,
 * through a handle looked up once at creation.
 */
#include "host/widgets/scroll/anchor_pos.h"

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

void AnchorPos::OnCreate() {
    rt = Owner()->GetComponent<platform::ui::UiElement>();
}

void AnchorPos::OnUpdate() {
    const platform::ui::UiElement* e = rt.Get();
    // Without an element the fields keep the values they last had.
    if (!e) return;
    pos = e->WorldPosition();
    const platform::Vector2 a = e->AnchoredPosition();
    anchor = {a.x, a.y, 0};
    local = e->LocalPosition();
}

void AnchorPos::Describe(platform::reflect::ClassBuilder<AnchorPos>& c) {
    c.Name("AnchorPos")
        .Field("anchor", &AnchorPos::anchor)
        .Field("local", &AnchorPos::local)
        .Field("pos", &AnchorPos::pos)
        .Field("rt", &AnchorPos::rt);
}
