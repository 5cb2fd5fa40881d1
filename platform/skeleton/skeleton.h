#pragma once
// A stand-in for skeletal animation: skeleton data with named animations and their durations, and a UI
// graphic that plays them on tracks, advancing every frame.
//
// Skeleton data asset (JSON): {"animations": [{"name": "idle", "duration": 1.5}, ...]}.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/graphic.h"

namespace platform::skeleton {

struct Animation {
    std::string name;
    float duration = 0;  // seconds
};

class SkeletonData final : public Object {
public:
    SkeletonData() = default;
    SkeletonData(std::string name, std::vector<Animation> animations)
        : Object(std::move(name)), animations_(std::move(animations)) {}
    // Parses a skeleton data asset; nullptr, with an error line naming the asset, when it does not parse
    // or an animation has no name or a negative duration.
    static std::unique_ptr<SkeletonData> FromJson(std::string name, std::span<const std::uint8_t> bytes);

    // The animation of that name; nullptr when none.
    const Animation* FindAnimation(std::string_view name) const;
    const std::vector<Animation>& Animations() const { return animations_; }

    static void Describe(reflect::ClassBuilder<SkeletonData>& c);

private:
    std::vector<Animation> animations_;
};

struct TrackEntry {
    std::string animationName;
    float duration = 0;
    float time = 0;  // seconds into the animation
    bool loop = false;
    bool complete = false;  // a non-looping animation reached its end
};

// The tracks of one skeleton graphic.
class AnimationState final : public Object {
public:
    // The entry playing on `track`; nullptr when the track is empty.
    const TrackEntry* GetCurrent(int track) const;
    // The name of the animation on `track`; empty when none.
    std::string CurrentAnimationName(int track) const;
    // Starts the named animation on `track` from its beginning. False, with a warning line and the track
    // unchanged, when there is no data, no such animation or the track is negative.
    bool SetAnimation(int track, std::string_view name, bool loop);
    void ClearTrack(int track);
    // Moves every track forward; looping animations wrap, others stop at their end.
    void Update(float seconds);

    static void Describe(reflect::ClassBuilder<AnimationState>& c);

private:
    friend class SkeletonGraphic;
    Handle<SkeletonData> data_;
    std::vector<std::unique_ptr<TrackEntry>> tracks_;
};

class SkeletonGraphic : public ui::MaskableGraphic {
public:
    Handle<SkeletonData> skeletonData;
    std::string startingAnimation;  // played on track 0 when the graphic starts with that track empty
    bool startingLoop = true;
    float timeScale = 1;

    // The tracks, reading the current skeleton data: an animation may be set before the first frame.
    AnimationState& State() {
        state_.data_ = skeletonData;
        return state_;
    }

    static void Describe(reflect::ClassBuilder<SkeletonGraphic>& c);

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    AnimationState state_;
};

// Registers the skeleton classes with the reflection registry; calling it again does nothing.
void RegisterClasses();

}  // namespace platform::skeleton
