/*
 * Loads named animations from JSON and plays them on numbered tracks. SkeletonGraphic owns the
 * AnimationState and passes it the current skeleton data before starting an animation or advancing
 * a frame, since SetAnimation looks names up there. A track entry copies the animation's name and
 * duration, so it plays on even when the graphic's data is replaced. The Describe functions expose
 * the same operations to reflection.
 */
#include "platform/skeleton/skeleton.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

namespace platform::skeleton {

// One bad entry rejects the whole asset, so a caller gets either the complete animation list or
// nullptr.
std::unique_ptr<SkeletonData> SkeletonData::FromJson(std::string name, std::span<const std::uint8_t> bytes) {
    // With exceptions turned off, malformed text gives a discarded value, which the check below
    // catches.
    const nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const auto fail = [&name](const std::string& why) {
        LogError("Skeleton data '" + name + "': " + why);
        return nullptr;
    };
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    const auto list = doc.find("animations");
    if (list == doc.end() || !list->is_array()) return fail("no animation list");
    std::vector<Animation> animations;
    for (const auto& a : *list) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string() ||
            a["name"].get<std::string>().empty())
            return fail("an animation has no name");
        // A missing or non-numeric duration counts as 0 and is accepted: "duration": "2" gives 0,
        // not 2.
        const float duration =
            a.contains("duration") && a["duration"].is_number() ? a["duration"].get<float>() : 0;
        // Written as a negated comparison so that NaN would be refused as well.
        if (!(duration >= 0)) return fail("negative duration for " + a["name"].get<std::string>());
        animations.push_back({a["name"].get<std::string>(), duration});
    }
    return std::make_unique<SkeletonData>(std::move(name), std::move(animations));
}

// With duplicate names the first in the list wins. The pointer refers into animations_, so it must
// not outlive this object.
const Animation* SkeletonData::FindAnimation(std::string_view name) const {
    for (const Animation& a : animations_)
        if (a.name == name) return &a;
    return nullptr;
}

const TrackEntry* AnimationState::GetCurrent(int track) const {
    // The lower bound is tested before the cast, which would turn a negative track into a huge
    // index.
    return track >= 0 && track < int(tracks_.size()) ? tracks_[std::size_t(track)].get() : nullptr;
}

std::string AnimationState::CurrentAnimationName(int track) const {
    const TrackEntry* e = GetCurrent(track);
    return e ? e->animationName : std::string();
}

bool AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
    const Animation* a = data_ && track >= 0 ? data_->FindAnimation(name) : nullptr;
    if (!a) {
        LogWarning("SetAnimation: no animation '" + std::string(name) + "' on track " +
                   std::to_string(track));
        return false;
    }
    // Tracks skipped by the growth stay empty: track 2 on a new state gives three slots, with 0
    // and 1 null.
    if (int(tracks_.size()) <= track) tracks_.resize(std::size_t(track) + 1);
    // This destroys the previous entry, so a pointer obtained earlier from GetCurrent for this
    // track must not be used afterwards.
    tracks_[std::size_t(track)] =
        std::make_unique<TrackEntry>(TrackEntry{a->name, a->duration, 0, loop, false});
    return true;
}

void AnimationState::ClearTrack(int track) {
    // The slot is emptied, not erased, so higher tracks keep their numbers.
    if (track >= 0 && track < int(tracks_.size())) tracks_[std::size_t(track)].reset();
}

void AnimationState::Update(float seconds) {
    for (auto& e : tracks_) {
        // A completed entry stays on its track, so its name can still be read.
        if (!e || e->complete) continue;
        e->time += seconds;
        // Handled before the wrap, as fmod by zero would give NaN. A looping entry of no length
        // never completes; a non-looping one completes on its first update.
        if (e->duration <= 0) {
            e->time = 0;
            e->complete = !e->loop;
        } else if (e->loop) {
            // Keeps the overshoot: with duration 1.5, a time of 1.75 becomes 0.25.
            e->time = std::fmod(e->time, e->duration);
        } else if (e->time >= e->duration) {
            e->time = e->duration;
            e->complete = true;
        }
    }
}

void SkeletonGraphic::OnStart() {
    state_.data_ = skeletonData;
    // An animation set since creation is the caller's choice; the starting one must not replace it.
    if (!startingAnimation.empty() && !state_.GetCurrent(0))
        state_.SetAnimation(0, startingAnimation, startingLoop);
}

void SkeletonGraphic::OnUpdate() {
    // Entries already playing are unaffected by changed data; only later lookups use it.
    state_.data_ = skeletonData;
    state_.Update(float(Time::DeltaTime()) * timeScale);
}

void SkeletonData::Describe(reflect::ClassBuilder<SkeletonData>& c) {
    c.Name("Skeleton.SkeletonData").Method("HasAnimation", [](const SkeletonData& d, std::string name) {
        return d.FindAnimation(name) != nullptr;
    });
}

void AnimationState::Describe(reflect::ClassBuilder<AnimationState>& c) {
    c.Name("Skeleton.AnimationState")
        .Method("SetAnimation", [](AnimationState& s, int track, std::string name,
                                   bool loop) { return s.SetAnimation(track, name, loop); })
        .Method("CurrentAnimationName", &AnimationState::CurrentAnimationName)
        .Method("ClearTrack", &AnimationState::ClearTrack);
}

void SkeletonGraphic::Describe(reflect::ClassBuilder<SkeletonGraphic>& c) {
    c.Name("Skeleton.SkeletonGraphic")
        .Base<ui::MaskableGraphic>()
        .Field("skeletonData", &SkeletonGraphic::skeletonData)
        .Field("startingAnimation", &SkeletonGraphic::startingAnimation)
        .Field("startingLoop", &SkeletonGraphic::startingLoop)
        .Field("timeScale", &SkeletonGraphic::timeScale)
        .Property("AnimationState", [](const SkeletonGraphic& g) {
            // State() refreshes the data handle and so is not const, while a property getter
            // receives a const graphic.
            return const_cast<AnimationState*>(&const_cast<SkeletonGraphic&>(g).State());
        });
}

void RegisterClasses() {
    reflect::Register<SkeletonData>();
    reflect::Register<AnimationState>();
    reflect::Register<SkeletonGraphic>();
}

}  // namespace platform::skeleton
