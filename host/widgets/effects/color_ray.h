#pragma once
// ColorRay: a beam from a start point to an end point that grows, stays and dissolves. Its material's shader
// draws it from "_Progress", "_RandIndex" and "_DissoveAlphaClip"; entering the stay state raises the event
// m_strEventKey (m_nTag) to Lua through the game manager. ColorRayUpdater steps every live ray each frame.
//
// The ray expects two children: "ray" (a graphic, the beam, whose material the ray copies and owns) and
// "img_top" (the beam's head). Points are in the ray object's local space.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/element.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

enum class RayState { Ray_None = 0, Ray_Progress = 1, Ray_Stay = 2, Ray_Decress = 3 };

class ColorRay : public platform::Component {
public:
    platform::Handle<platform::ui::UiElement> pos_start;  // for scripts: where they take the points from
    platform::Handle<platform::ui::UiElement> pos_end;
    // State time units per second of the growing, staying and dissolving states.
    float delta_progress = 0.05f;
    float delta_stay = 0.04f;
    float delta_decress = 0.04f;

    platform::Handle<platform::ui::UiElement> rayTrans;    // the child "ray"
    platform::Handle<platform::ui::Material> rayMaterial;  // the ray's own copy of the beam's material
    platform::Handle<platform::SceneObject> img_top;       // the child "img_top"
    float rayTimer = 0;
    float startRand = 0;
    RayState rayState = RayState::Ray_None;
    int m_nTag = -1;
    std::string m_strEventKey;

    // Activates the beam and lays it from start_pos to end_pos (a beam 20 units shorter on the hypotenuse,
    // 64 high, with the head at the end); with anim, the beam starts growing. Points less than 20 units
    // apart give a beam of length 0.
    void ResetPos(platform::Vector3 start_pos, platform::Vector3 end_pos, bool anim);
    void SetEventTag(std::string eventKey, int nTag);
    // Starts growing the beam from its beginning.
    void EmmitRay();
    // One frame of the current state; the updater calls it.
    void DOUpdate();

    static void Describe(platform::reflect::ClassBuilder<ColorRay>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    void SetUp();
    void ChangeState(RayState state);
    void ShowTop(bool visible);
    void SetFloat(const char* name, float value);

    std::unique_ptr<platform::ui::Material> ownedMaterial_;
    bool setUp_ = false;
};

// Steps every live ray once per frame. Place one in a scene that shows rays.
class ColorRayUpdater : public platform::Component {
public:
    // The rays that have started and are not destroyed, in the order they started.
    static const std::vector<platform::Handle<ColorRay>>& Rays();

    static void Describe(platform::reflect::ClassBuilder<ColorRayUpdater>& c);

protected:
    void OnUpdate() override;

private:
    friend class ColorRay;
    static std::vector<platform::Handle<ColorRay>>& List();
};
