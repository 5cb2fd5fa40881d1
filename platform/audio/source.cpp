/*
 * Plays one clip at a time through the shared mixer. Play registers the source, the mixer then
 * calls MixInto per step, and playback ends through Finish, called by Stop or by the mixer. The
 * position counts clip frames, with a fraction, whatever the output rate is.
 */
#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace platform::audio {

void AudioSource::Describe(reflect::ClassBuilder<AudioSource>& c) {
    c.Name("Audio.AudioSource")
        .Property("clip", &AudioSource::Clip, &AudioSource::SetClip)
        .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop)
        .Property("volume", &AudioSource::Volume, &AudioSource::SetVolume)
        .Property("isPlaying", &AudioSource::IsPlaying)
        .Property("time", &AudioSource::Time)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop);
}

AudioSource::~AudioSource() {
    if (Mixer* mixer = mixer_.Get()) mixer->Remove(this);
}

void AudioSource::SetClip(Handle<AudioClip> clip) {
    if (clip == clip_) return;
    // Stopping first resets the position, which belongs to the old clip. Setting the same clip
    // again leaves playback running.
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSource::Play() {
    if (!clip_) {
        LogWarning("AudioSource.Play on \"" + Name() + "\": no clip");
        return;
    }
    if (!IsActiveAndEnabled()) {
        LogWarning("AudioSource.Play on \"" + Name() + "\": the source is not enabled on an active object");
        return;
    }
    position_ = 0;
    if (playing_ && mixer_) return;  // a restart keeps its place in the mixer
    Mixer* mixer = Mixer::Current();
    if (mixer == nullptr) {
        LogWarning("AudioSource.Play: no engine is running");
        return;
    }
    mixer_ = mixer;
    playing_ = true;
    mixer->Add(this);
}

void AudioSource::Stop() {
    // Must come before Finish, which clears the handle used here.
    if (Mixer* mixer = mixer_.Get()) mixer->Remove(this);
    Finish();
}

// Leaves the mixer's list alone, so the mixer can call it while walking that list and erase the
// entry itself.
void AudioSource::Finish() {
    mixer_.Reset();
    playing_ = false;
    position_ = 0;
}

double AudioSource::Time() const {
    const AudioClip* clip = clip_.Get();
    // Frame 22050 of a 44100 Hz clip is 0.5 seconds. A stopped source reads 0.
    return clip && playing_ ? position_ / clip->Frequency() : 0.0;
}

// Adds the clip to the buffer and returns false once playback has ended, also for a clip that is
// empty or destroyed.
bool AudioSource::MixInto(float* out, std::int64_t frames, int channels, int rate) {
    const AudioClip* clip = clip_.Get();
    const std::int64_t length = clip ? clip->SampleFrames() : 0;
    if (length == 0) return false;
    const float* samples = clip->Samples().data();
    const int clipChannels = clip->Channels();
    // Clip frames per output frame. A 22050 Hz clip at 44100 Hz steps by 0.5, so each clip frame
    // is heard twice, without interpolation.
    const double step = double(clip->Frequency()) / rate;
    const float volume = volume_;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (position_ >= double(length)) {
            if (!loop_) return false;
            // Subtracting the length instead of setting 0 keeps the fraction, so a loop does not
            // drift.
            position_ -= double(length);
        }
        const float* frame = samples + std::int64_t(position_) * clipChannels;
        float* target = out + i * channels;
        // A mono clip feeds every output channel; wider clips map channel by channel, wrapping.
        for (int c = 0; c < channels; ++c) target[c] += frame[c % clipChannels] * volume;
        position_ += step;
    }
    // A clip that ends exactly with this buffer is reported now, not one step later.
    return loop_ || position_ < double(length);
}

}  // namespace platform::audio
