/*
 * Mixes the playing sources into one buffer per engine frame and passes it to the current output.
 * Current creates the mixer on first use, OnCreate hooks Advance into the frame loop, and sources
 * join and leave through Add and Remove.
 */
#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

namespace platform::audio {
namespace {
Handle<Mixer> g_mixer;
}

Mixer* Mixer::Current() {
    if (Mixer* mixer = g_mixer.Get()) return mixer;
    if (Engine::Current() == nullptr) return nullptr;
    SceneObject* holder = SceneObject::Create("AudioMixer");
    if (holder == nullptr) return nullptr;
    // The holder must outlive scene changes, or the playing list would be lost with the scene.
    holder->MarkSurviveSceneLoad();
    g_mixer = holder->AddComponent<Mixer>();
    return g_mixer.Get();
}

void Mixer::OnCreate() {
    // The hook captures a handle, not this, so a call after the mixer is gone does nothing.
    Handle<Mixer> self(this);
    hook_ = Engine::Current()->AddFrameHook(FramePhase::PollIo, [self] {
        if (Mixer* mixer = self.Get()) mixer->Advance(Time::UnscaledDeltaTime());
    });
}

void Mixer::OnDestroy() {
    if (Engine* engine = Engine::Current()) engine->RemoveFrameHook(hook_);
    // Finish clears each source's link to the mixer, so its destructor will not call back here.
    for (AudioSource* source : playing_) source->Finish();
    playing_.clear();
    output_ = std::make_unique<DiscardOutput>();
}

void Mixer::SetOutput(std::unique_ptr<AudioOutput> output) {
    output_ = output ? std::move(output) : std::make_unique<DiscardOutput>();
    // The remainder counts frames at the old output's rate and means nothing at the new one.
    carry_ = 0;
}

void Mixer::Add(AudioSource* source) {
    if (std::find(playing_.begin(), playing_.end(), source) == playing_.end()) playing_.push_back(source);
}

void Mixer::Remove(AudioSource* source) {
    std::erase(playing_, source);
}

void Mixer::Advance(double seconds) {
    if (!(seconds > 0)) return;
    const int rate = output_->Rate();
    const int channels = output_->Channels();
    carry_ += seconds * rate;
    // The small allowance keeps steps like 1/100 s at 8000 Hz from losing a frame to rounding.
    const auto frames = std::int64_t(std::floor(carry_ + 1e-6));
    if (frames <= 0) return;
    // Keeps the unplayed fraction. At 8000 Hz and 1/60 s a step is 133.33 frames, so three steps
    // write 133, 133 and 134.
    carry_ = std::max(0.0, carry_ - double(frames));
    // Starts from silence because sources add to the buffer.
    buffer_.assign(std::size_t(frames * channels), 0.0f);
    for (std::size_t i = 0; i < playing_.size();) {
        AudioSource* source = playing_[i];
        if (source->MixInto(buffer_.data(), frames, channels, rate)) {
            ++i;
            continue;
        }
        source->Finish();
        playing_.erase(playing_.begin() + std::ptrdiff_t(i));
    }
    // Clamped after summing, since several sources together can exceed full scale.
    for (float& s : buffer_) s = std::clamp(s, -1.0f, 1.0f);
    output_->Write(buffer_);
}

void RegisterClasses() {
    reflect::Register<AudioSource>();
}

}  // namespace platform::audio
