#pragma once
// Sound playback: audio sources play decoded clips, and one mixer per engine mixes the playing sources
// into an output as the frame clock advances. Headless by default (the output discards); a WAV-file
// output records what played. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

namespace platform::audio {

// Decoded sound: interleaved float samples in -1..1. Bundles hand them out as assets.
class AudioClip final : public Object {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
        : Object(std::move(name)), channels_(channels), frequency_(frequency), samples_(std::move(samples)) {}
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    std::int64_t SampleFrames() const { return std::int64_t(samples_.size()) / channels_; }
    // Length in seconds.
    float Length() const { return float(double(SampleFrames()) / frequency_); }
    const std::vector<float>& Samples() const { return samples_; }

private:
    int channels_;
    int frequency_;
    std::vector<float> samples_;
};

// Decodes a WAV or OGG sound into a new clip of that name. Nothing, with the reason in `error`, when the
// bytes are not a supported sound or it is too long to hold.
std::unique_ptr<AudioClip> DecodeClip(std::span<const std::uint8_t> bytes, std::string name,
                                      std::string& error);

// Loads a built-in sound from "<content folder>/Resources/<path>", trying the path as given, then with
// ".wav" and ".ogg" appended. The clip is named after the file without its extension and lives until the
// process ends. An empty handle (with a log line) when the path is unsafe (IsSafeRelativePath), no file
// matches, or it does not decode.
Handle<AudioClip> LoadBuiltInClip(std::string_view path);

// Receives the mixed sound, interleaved frames at the output's rate and channel count.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // `samples` holds whole frames (Channels() samples each), every sample within -1..1.
    virtual void Write(std::span<const float> samples) = 0;
};

// Drops everything it is given: the headless default (44100 Hz, stereo).
class DiscardOutput final : public AudioOutput {
public:
    int Rate() const override { return 44100; }
    int Channels() const override { return 2; }
    void Write(std::span<const float>) override {}
};

// Writes 32-bit float WAV, so samples read back exactly; the header is kept current after every write, so
// the file is readable while it is still open and after a kill.
class WavFileOutput final : public AudioOutput {
public:
    // Nullptr (and an error line) when the file cannot be created or the format is refused.
    static std::unique_ptr<WavFileOutput> Create(const std::filesystem::path& file, int rate, int channels);
    ~WavFileOutput() override;
    WavFileOutput(const WavFileOutput&) = delete;
    WavFileOutput& operator=(const WavFileOutput&) = delete;

    int Rate() const override { return rate_; }
    int Channels() const override { return channels_; }
    void Write(std::span<const float> samples) override;

private:
    struct File;
    WavFileOutput(std::unique_ptr<File> file, int rate, int channels);
    std::unique_ptr<File> file_;
    int rate_;
    int channels_;
};

class Mixer;

// Plays one clip on its scene object. Only a source that is enabled on an active object plays; disabling
// or destroying it stops it.
class AudioSource final : public Component {
public:
    static void Describe(reflect::ClassBuilder<AudioSource>& c);
    ~AudioSource() override;

    Handle<AudioClip> Clip() const { return clip_; }
    // Changing the clip stops the source.
    void SetClip(Handle<AudioClip> clip);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    float Volume() const { return volume_; }
    // Clamped to 0..1.
    void SetVolume(float volume);

    // Starts from the beginning, also when already playing. Does nothing (with a warning line) without a
    // clip, on a source that is not enabled on an active object, or when no engine runs.
    void Play();
    // Stops and rewinds; nothing when not playing.
    void Stop();
    // True from Play until Stop, or until a clip that does not loop has played its last sample.
    bool IsPlaying() const { return playing_; }
    // Play position in seconds within the clip (0 when stopped).
    double Time() const;

protected:
    void OnDisable() override { Stop(); }

private:
    friend class Mixer;
    // Adds `frames` output frames of this source into `out`; false when the clip ended (or is gone) and
    // the source stopped.
    bool MixInto(float* out, std::int64_t frames, int channels, int rate);
    // Back to the stopped state, rewound, without a mixer.
    void Finish();

    Handle<AudioClip> clip_;
    Handle<Mixer> mixer_;  // the mixer that plays it, while playing
    double position_ = 0;  // in clip frames
    float volume_ = 1;
    bool loop_ = false;
    bool playing_ = false;
};

// Mixes every playing source each frame by the frame's unscaled step and hands the result to its output.
// It lives on its own scene object that survives scene loads, so it ends with the engine.
class Mixer final : public Component {
public:
    // The running engine's mixer, created (with the discard output) on first use; nullptr when no engine
    // runs.
    static Mixer* Current();

    // Replaces the output (nullptr: discard); the old one is destroyed, which closes a file output.
    // Sound already mixed stays with the old output; nothing is buffered across the change.
    void SetOutput(std::unique_ptr<AudioOutput> output);
    const AudioOutput& Output() const { return *output_; }
    // Mixes `seconds` of sound now. The frame hook calls it with each frame's unscaled step; negative
    // values are ignored.
    void Advance(double seconds);
    // The number of sources playing.
    int PlayingCount() const { return int(playing_.size()); }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    friend class AudioSource;
    void Add(AudioSource* source);
    void Remove(AudioSource* source);

    std::unique_ptr<AudioOutput> output_ = std::make_unique<DiscardOutput>();
    // Sources playing; each removes itself when it stops, which disabling and destruction imply.
    std::vector<AudioSource*> playing_;
    std::vector<float> buffer_;
    double carry_ = 0;  // output frames owed but not yet mixed
    std::uint64_t hook_ = 0;
};

// Registers the audio classes with the reflection registry.
void RegisterClasses();

}  // namespace platform::audio
