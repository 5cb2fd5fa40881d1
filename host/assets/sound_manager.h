#pragma once
// The sound manager: background music on one looping source on the managers' object, and sound effects,
// each on a source of its own object that is kept idle for reuse when the effect ends (up to five, plus
// one per preserved sound). Two stored switches ("Corvix_BackSound", "Corvix_SoundEffect": 1 or missing
// means on) turn music and effects on or off. Main thread only.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/base.h"
#include "platform/audio/audio.h"

namespace Corvix {

class SoundManager : public Manager {
public:
    using AudioClip = platform::audio::AudioClip;
    using AudioSource = platform::audio::AudioSource;

    static constexpr int kMaxCachedSources = 5;

    // The clip cached under `path`, else the built-in clip at `path` (cached when found; the first clip
    // cached under a path stays). Nullptr when there is none (logged by the loader).
    AudioClip* LoadAudioClip(const std::string& path);
    bool CanPlayBackSound() const;
    bool CanPlaySoundEffect() const;

    // Music by resource path. When `name` contains the current music's name, only silences it without
    // canPlay; otherwise starts the loaded clip looping when canPlay and music is on. Then the volume
    // follows the switch (audio_src_volume or 0).
    void PlayBacksound(const std::string& name, bool canPlay);
    // Same from a clip, started whenever canPlay (the switch then only decides the volume). Nothing, with
    // a warning, for an absent clip.
    void PlayBacksound(AudioClip* clip, bool canPlay);
    // Fades the music to full (on) or silence over one second; nothing without music.
    void FadeBackground(bool on);
    // Stops the music; nothing without music.
    void StopBackground();
    // Stores `vol`; running music takes it at once, clamped to 0..1.
    void SetBGMVolume(float vol);

    // Replays the effect on a source it already has: a playing one (restarted when far enough through,
    // else counted as played unless duplicates are allowed), a preserved or a cached one. False when
    // effects are off or the caller has to load the clip and use the other form.
    bool Play(const std::string& clipname, float length = -1);
    // Plays the clip on an idle source or a new one and answers it; nullptr when effects are off or the
    // clip is absent. `length` > 0 replaces the clip's length as the time the source is held busy.
    AudioSource* Play(AudioClip* clip, float length = -1);
    void RegisterPreserveSound(const std::string& clipname) { preserve_sounds.insert(clipname); }
    void RegisterDuplicateSound(const std::string& clipname) { duplicate_sounds.insert(clipname); }

    // The music source; nullptr before the manager's first frame.
    AudioSource* MusicSource() const { return audio_src.Get(); }
    float MusicVolumeSetting() const { return audio_src_volume; }

    static void Describe(platform::reflect::ClassBuilder<SoundManager>& c);

protected:
    void OnStart() override;
    // Releases at most one effect whose time is up.
    void OnUpdate() override;

private:
    struct DelayClip {
        platform::Handle<AudioSource> source;
        double end;  // seconds since the scene loaded
    };
    using Sources = std::map<std::string, platform::Handle<AudioSource>, std::less<>>;

    // Whether the requested music is the one set already (then handled).
    bool KeepsCurrentMusic(std::string_view requested, bool canPlay);
    void StartMusic(platform::Handle<AudioClip> clip);
    void ApplyMusicVolume();
    bool CheckPlaying(AudioSource& source, float length, float ratio);
    void StartEffect(AudioSource& source, float length);
    void ReleaseSource(AudioSource* source);
    bool HasMusic() const;

    platform::Handle<AudioSource> audio_src;
    float audio_src_volume = 1;
    std::map<std::string, platform::Handle<AudioClip>, std::less<>> sounds;
    std::set<std::string, std::less<>> preserve_sounds;
    std::set<std::string, std::less<>> duplicate_sounds;
    Sources playing_sounds;
    Sources preserved_sounds;
    Sources cached_sounds;
    std::vector<DelayClip> delay_clips;  // in the order effects first started
};

}  // namespace Corvix
