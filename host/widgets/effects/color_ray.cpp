/*
 * Lays a UI beam between two points and animates its material through a small state machine.
 * ResetPos (with anim) or EmmitRay enters Ray_Progress; DOUpdate then advances rayTimer, and each
 * time it reaches 1 ChangeState restarts it and moves on to Ray_Stay, Ray_Decress and finally
 * Ray_None. The static list links the two classes: a ray joins it in OnStart and leaves it in
 * OnDestroy, and the updater walks it every frame. SetUp has to resolve the children before
 * geometry or material can change.
 */
#include "host/widgets/effects/color_ray.h"

#include <algorithm>
#include <cmath>

#include "host/startup/base.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/graphic.h"

using platform::Vector3;
using platform::ui::UiElement;

namespace {
constexpr float kHeadOffset = 20;  // the beam stops this far short of the end, where the head sits
constexpr float kBeamHeight = 64;
}  // namespace

void ColorRay::OnCreate() {
    SetUp();
}

void ColorRay::OnStart() {
    ColorRayUpdater::List().push_back(this);
}

void ColorRay::OnDestroy() {
    // The same pass also drops handles that no longer resolve to a ray.
    std::erase_if(ColorRayUpdater::List(),
                  [this](const platform::Handle<ColorRay>& h) { return h.Get() == this || !h; });
}

void ColorRay::SetUp() {
    // A second run would copy the material again and destroy the copy the graphic is using. The
    // flag is set before the lookup, so a missing child is logged once.
    if (setUp_) return;
    setUp_ = true;
    platform::SceneObject* ray = Owner()->FindChild("ray");
    if (!ray) {
        platform::LogError("ColorRay '" + Owner()->Name() + "' has no child \"ray\"");
    } else {
        rayTrans = platform::ui::EnsureElement(ray);
        if (auto* graphic = ray->GetComponent<platform::ui::Graphic>()) {
            // With a copy of its own, the ray can change shader values without touching other
            // graphics that share the material. ownedMaterial_ keeps the copy alive while
            // rayMaterial and the graphic refer to it.
            ownedMaterial_ = graphic->GetMaterial()->Copy();
            // Bundled materials may arrive with a stand-in shader; the loaded one of that name draws.
            if (const platform::ui::Shader* shader = ownedMaterial_->GetShader().Get())
                ownedMaterial_->SetShaderByName(shader->Name());
            rayMaterial = ownedMaterial_.get();
            graphic->SetMaterial(rayMaterial);
        }
    }
    img_top = Owner()->FindChild("img_top");
}

void ColorRay::ResetPos(Vector3 start_pos, Vector3 end_pos, bool anim) {
    // Covers a call that comes before OnCreate; afterwards it returns at once.
    SetUp();
    UiElement* ray = rayTrans.Get();
    if (!ray) return;
    ray->Owner()->SetActive(true);
    const Vector3 dir = end_pos - start_pos;
    const float d = dir.Magnitude();
    // One leg of a right triangle with hypotenuse d and other leg 20: d = 52 gives sqrt(2704 -
    // 400) = 48. The max keeps the root real for points closer than 20.
    const float length = std::sqrt(std::max(0.0f, d * d - kHeadOffset * kHeadOffset));
    ray->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, length);
    ray->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, kBeamHeight);

    const bool nearVertical = std::fabs(dir.x) <= 1;
    // A small correction in degrees that shrinks as the beam grows: about 11.8 for length 48.
    // Beams spanning at most 1 unit in x skip it.
    const float tilt = std::atan(10 / length) * platform::kRad2Deg;
    UiElement* top = img_top ? platform::ui::EnsureElement(img_top.Get()) : nullptr;
    auto placeTop = [&](bool above) {
        if (!top) return;
        if (above) {
            top->SetLocalPosition(end_pos);
        } else {
            top->SetLocalScale({1, -1, 1});
            top->SetLocalPosition(end_pos + Vector3(0, -kHeadOffset, 0));
        }
    };
    float h;
    if (dir.x > 0) {
        // Angle is unsigned, so the sign comes from dir.y: (30, -30) gives 45, then -45, less the
        // tilt.
        h = Vector3::Angle(dir, {1, 0, 0});
        placeTop(dir.y > 0);
        if (dir.y <= 0) h = -h;
        if (!nearVertical) h -= tilt;
    } else {
        h = Vector3::Angle(dir, {-1, 0, 0});
        placeTop(dir.y > 0);
        // The angle was measured from the negative x axis and is converted to the positive one:
        // (-30, 30) gives 45 and becomes 135, (-30, -30) becomes -135. The tilt is then added,
        // mirroring the right-hand case.
        h = dir.y > 0 ? 180 - h : h - 180;
        if (!nearVertical) h += tilt;
    }
    ray->SetLocalRotation(platform::Quaternion::Euler(0, 0, h));
    ray->SetLocalPosition(start_pos);
    // Without anim the state and timer stay as they are, so a running animation continues on the
    // new geometry.
    if (anim) ChangeState(RayState::Ray_Progress);
}

void ColorRay::SetEventTag(std::string eventKey, int nTag) {
    m_strEventKey = std::move(eventKey);
    m_nTag = nTag;
}

void ColorRay::EmmitRay() {
    ChangeState(RayState::Ray_Progress);
}

// Runs the entry actions of a state and restarts the timer, which counts from 0 to 1 within each
// timed state.
void ColorRay::ChangeState(RayState state) {
    rayState = state;
    rayTimer = 0;
    switch (state) {
        case RayState::Ray_Progress:
            ShowTop(false);
            // Kept for the whole run, because DOUpdate adds a fraction of rayTimer to it to move
            // _RandIndex.
            startRand = platform::Random::Value();
            SetFloat("_Progress", 0.2f);
            SetFloat("_RandIndex", startRand);
            SetFloat("_DissoveAlphaClip", 0);
            break;
        case RayState::Ray_Stay:
            // The handler may restart or destroy this ray, so nothing here touches the ray after
            // OnMessage. Without a game manager the ray carries on and no event is raised.
            if (auto* game =
                    Corvix::AppFacade::Instance()->GetManager<Corvix::Base>(Corvix::ManagerName::Game))
                game->OnMessage(m_strEventKey, m_nTag);
            break;
        case RayState::Ray_Decress:
            SetFloat("_Progress", 0.96f);
            ShowTop(false);
            break;
        case RayState::Ray_None:
            break;
    }
}

void ColorRay::DOUpdate() {
    const float dt = float(platform::Time::DeltaTime());
    switch (rayState) {
        case RayState::Ray_Progress:
            // The rate is per second, so the default 0.05 takes 20 seconds to grow the beam.
            rayTimer += delta_progress * dt;
            SetFloat("_Progress", platform::Lerp(0.2f, 0.99f, rayTimer));
            SetFloat("_RandIndex", startRand + rayTimer * 0.2f);
            // The check for 1 comes first, so the frame that enters Ray_Stay leaves the head as it
            // was; it is switched on from 0.97 up to that point.
            if (rayTimer >= 1)
                ChangeState(RayState::Ray_Stay);
            else if (rayTimer >= 0.97f)
                ShowTop(true);
            break;
        case RayState::Ray_Stay:
            rayTimer += delta_stay * dt;
            if (rayTimer >= 1) ChangeState(RayState::Ray_Decress);
            break;
        case RayState::Ray_Decress:
            rayTimer += delta_decress * dt;
            SetFloat("_DissoveAlphaClip", platform::Lerp(0.1f, 1.0f, rayTimer));
            SetFloat("_RandIndex", startRand + rayTimer * 0.1f);
            if (rayTimer >= 1) ChangeState(RayState::Ray_None);
            break;
        case RayState::Ray_None:
            break;
    }
}

void ColorRay::ShowTop(bool visible) {
    if (platform::SceneObject* top = img_top.Get()) top->SetActive(visible);
}

void ColorRay::SetFloat(const char* name, float value) {
    // Without a material this does nothing, yet the states still advance and the event is still
    // raised.
    if (platform::ui::Material* m = rayMaterial.Get()) m->SetFloat(name, value);
}

void ColorRay::Describe(platform::reflect::ClassBuilder<ColorRay>& c) {
    c.Name("ColorRay")
        .Enum<RayState>("RayState", {{"Ray_None", RayState::Ray_None},
                                     {"Ray_Progress", RayState::Ray_Progress},
                                     {"Ray_Stay", RayState::Ray_Stay},
                                     {"Ray_Decress", RayState::Ray_Decress}})
        .Field("pos_start", &ColorRay::pos_start)
        .Field("pos_end", &ColorRay::pos_end)
        .Field("delta_progress", &ColorRay::delta_progress)
        .Field("delta_stay", &ColorRay::delta_stay)
        .Field("delta_decress", &ColorRay::delta_decress)
        .Method("ResetPos", &ColorRay::ResetPos)
        .Method("SetEventTag", &ColorRay::SetEventTag)
        .Method("EmmitRay", &ColorRay::EmmitRay)
        .Method("DOUpdate", &ColorRay::DOUpdate);
}

const std::vector<platform::Handle<ColorRay>>& ColorRayUpdater::Rays() {
    return List();
}

std::vector<platform::Handle<ColorRay>>& ColorRayUpdater::List() {
    // Built on first use, so a ray can register before any updater exists.
    static std::vector<platform::Handle<ColorRay>> rays;
    return rays;
}

void ColorRayUpdater::OnUpdate() {
    // A ray's event may start or destroy rays: step a snapshot, skipping the ones gone meanwhile.
    const std::vector<platform::Handle<ColorRay>> rays = List();
    for (const auto& ray : rays)
        if (ColorRay* r = ray.Get()) r->DOUpdate();
}

void ColorRayUpdater::Describe(platform::reflect::ClassBuilder<ColorRayUpdater>& c) {
    c.Name("ColorRayUpdater");
}
