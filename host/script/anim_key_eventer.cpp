/*
 * Passes an animation clip's key-frame call on to Lua as an event, with the frame value unchanged.
 */
#include "host/script/anim_key_eventer.h"

#include "platform/reflect/registry.h"

void AnimKeyEventer::OnKeyFrame(std::int32_t frame) {
    OnMessage(kKeyFrameEvent, frame);
}

void AnimKeyEventer::Describe(platform::reflect::ClassBuilder<AnimKeyEventer>& c) {
    c.Name("AnimKeyEventer").Base<Corvix::Base>().Method("OnKeyFrame", &AnimKeyEventer::OnKeyFrame);
}
