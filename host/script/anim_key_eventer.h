#pragma once
// AnimKeyEventer: receives an animation's key-frame events on its object (the clip calls "OnKeyFrame"
// by name) and raises the event "OnKeyFrame" with the frame value to Lua.

#include <cstdint>

#include "host/startup/base.h"

class AnimKeyEventer : public Corvix::Base {
public:
    static constexpr std::string_view kKeyFrameEvent = "OnKeyFrame";

    // PGame.OnEvent("OnKeyFrame", frame); nothing while Lua has no such function.
    void OnKeyFrame(std::int32_t frame);

    static void Describe(platform::reflect::ClassBuilder<AnimKeyEventer>& c);
};
