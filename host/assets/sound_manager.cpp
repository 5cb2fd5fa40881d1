/*
 * Plays music on one source of the manager's own object and moves effect sources through a life
 * cycle. StartEffect plays a source, lists it in playing_sounds and notes its end time in
 * delay_clips. OnUpdate passes a source whose time is up to ReleaseSource, which keeps it in
 * preserved_sounds or cached_sounds or destroys its object. The name form of Play looks for a
 * source in those three maps; when it answers false, the clip form takes an idle cached source or
 * makes a new object.
 */
#include "host/assets/sound_manager.h"

#include <algorithm>

#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/key_value_store.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"

namespace Corvix {

namespace {

using platform::Handle;
using AudioSource = SoundManager::AudioSource;
using AudioClip = SoundManager::AudioClip;

constexpr float kFadeSeconds = 1.f;
// Share of a clip's length that must be left for a repeat to count as covered by the running copy.
constexpr float kRestartRatio = 0.7f;
constexpr float kDuplicateRatio = 0.1f;

// The store is read at each call, so a changed switch counts from the next request. Just the value
// 1 means on: a stored 0 or 2 is off.
bool SwitchOn(std::string_view name) {
    const std::string key = std::string(AppConst::AppPrefix) + std::string(name);
    return platform::KeyValueStore::Shared().GetInt(key, 1) == 1;
}

// The live source stored under `name`; nullptr when none is (a destroyed one is forgotten).
template <class Map>
AudioSource* Lookup(Map& sources, std::string_view name) {
    const auto it = sources.find(name);
    if (it == sources.end()) return nullptr;
    if (AudioSource* source = it->second.Get()) return source;
    sources.erase(it);
    return nullptr;
}

}  // namespace

void SoundManager::OnStart() {
    if (!audio_src) audio_src = Owner()->AddComponent<AudioSource>();
}

bool SoundManager::HasMusic() const {
    return audio_src && audio_src->Clip();
}

// --- switches and clips

bool SoundManager::CanPlayBackSound() const {
    return SwitchOn("BackSound");
}

bool SoundManager::CanPlaySoundEffect() const {
    return SwitchOn("SoundEffect");
}

AudioClip* SoundManager::LoadAudioClip(const std::string& path) {
    // A cached handle whose clip is gone fails the second test, so the clip is loaded again and
    // replaces the dead entry. A failed load is not cached and is tried again at the next request.
    if (const auto it = sounds.find(path); it != sounds.end() && it->second) return it->second.Get();
    const Handle<AudioClip> clip = platform::audio::LoadBuiltInClip(path);
    if (clip) sounds[path] = clip;
    return clip.Get();
}

// --- music

bool SoundManager::KeepsCurrentMusic(std::string_view requested, bool canPlay) {
    // Answering true here makes both PlayBacksound forms return early. StartMusic and
    // ApplyMusicVolume use audio_src without a test and rely on this.
    if (!audio_src) {
        Util::LogError("SoundManager: music asked for before the first frame");
        return true;
    }
    // The request has to contain the current clip's name, not the reverse: with "theme" playing, a
    // request for "music/theme" keeps it running instead of starting it over.
    if (!HasMusic() || requested.find(audio_src->Clip()->Name()) == std::string_view::npos) return false;
    if (!canPlay) audio_src->SetVolume(0);
    return true;
}

void SoundManager::StartMusic(Handle<AudioClip> clip) {
    audio_src->SetLoop(true);
    audio_src->SetClip(std::move(clip));
    audio_src->Play();
}

void SoundManager::ApplyMusicVolume() {
    audio_src->SetVolume(CanPlayBackSound() ? audio_src_volume : 0.f);
}

void SoundManager::PlayBacksound(const std::string& name, bool canPlay) {
    if (KeepsCurrentMusic(name, canPlay)) return;
    if (canPlay && CanPlayBackSound()) StartMusic(LoadAudioClip(name));
    ApplyMusicVolume();
}

void SoundManager::PlayBacksound(AudioClip* clip, bool canPlay) {
    if (!clip || !clip->IsAlive()) {
        Util::LogWarning("SoundManager: no music clip given");
        return;
    }
    if (KeepsCurrentMusic(clip->Name(), canPlay)) return;
    if (canPlay) StartMusic(clip);
    ApplyMusicVolume();
}

void SoundManager::FadeBackground(bool on) {
    if (!HasMusic()) return;
    // The tween outlives this call, so its functions capture a handle. If the source is destroyed
    // during the fade, the getter answers 0 and the setter does nothing. Fading starts from the
    // current volume, and fading out leaves the source playing silently.
    AudioSource* source = audio_src.Get();
    const Handle<AudioSource> target(source);
    platform::tween::FloatTo([target] { return target ? target->Volume() : 0.f; },
                             [target](float v) {
                                 if (target) target->SetVolume(v);
                             },
                             on ? 1.f : 0.f, kFadeSeconds, source);
}

void SoundManager::StopBackground() {
    if (HasMusic()) audio_src->Stop();
}

void SoundManager::SetBGMVolume(float vol) {
    // The raw value is stored and just the source gets the clamped one: 1.5 is kept as 1.5 but
    // played at 1.
    audio_src_volume = vol;
    if (HasMusic()) audio_src->SetVolume(std::clamp(vol, 0.f, 1.f));
}

// --- effects

bool SoundManager::Play(const std::string& clipname, float length) {
    if (!CanPlaySoundEffect()) return false;
    if (AudioSource* playing = Lookup(playing_sounds, clipname))
        return CheckPlaying(*playing, length,
                            duplicate_sounds.contains(clipname) ? kDuplicateRatio : kRestartRatio);
    // The source stays in preserved_sounds while it plays; ReleaseSource recognises it there when
    // it ends.
    if (AudioSource* preserved = Lookup(preserved_sounds, clipname)) {
        StartEffect(*preserved, length);
        return true;
    }
    if (AudioSource* cached = Lookup(cached_sounds, clipname)) {
        // Taken out of the idle map before it starts, or the clip form of Play could hand the same
        // source to another effect while it is still sounding.
        cached_sounds.erase(clipname);
        StartEffect(*cached, length);
        return true;
    }
    return false;
}

// Decides a repeat of an effect that is already playing. With a 2 s clip and ratio 0.7 it restarts
// once less than 1.4 s are left; with 0.1, once less than 0.2 s are left. Otherwise the answer is
// true, meaning covered by the running copy, except for a clip registered as duplicate: false then
// sends the caller to the clip form, which starts a second copy on another source.
bool SoundManager::CheckPlaying(AudioSource& source, float length, float ratio) {
    const auto entry = std::find_if(delay_clips.begin(), delay_clips.end(),
                                    [&](const DelayClip& d) { return d.source.Get() == &source; });
    if (entry != delay_clips.end() && source.Clip() &&
        entry->end - platform::Time::TimeSinceSceneLoad() < double(source.Clip()->Length()) * ratio) {
        StartEffect(source, length);
        return true;
    }
    return !(source.Clip() && duplicate_sounds.contains(source.Clip()->Name()));
}

AudioSource* SoundManager::Play(AudioClip* clip, float length) {
    if (!CanPlaySoundEffect() || !clip || !clip->IsAlive()) return nullptr;
    AudioSource* source = nullptr;
    // Takes the first idle source in name order, whatever clip it held, since the clip and object
    // name are set anew below. Entries whose source was destroyed are dropped on the way, and the
    // loop ends at a live source or an empty map.
    while (!source && !cached_sounds.empty()) {
        source = cached_sounds.begin()->second.Get();
        cached_sounds.erase(cached_sounds.begin());
    }
    if (!source) {
        auto* object = platform::SceneObject::Create(clip->Name());
        if (!object) return nullptr;
        source = object->AddComponent<AudioSource>();
    }
    source->SetClip(clip);
    source->Owner()->SetName(clip->Name());
    StartEffect(*source, length);
    return source;
}

// Expects the clip to be set already. A source without one gets no end time, so OnUpdate does not
// release it.
void SoundManager::StartEffect(AudioSource& source, float length) {
    source.Play();
    const Handle<AudioClip> clip = source.Clip();
    if (!clip) return;
    // The first live source of a name keeps the entry. An overlapping copy is tracked through
    // delay_clips alone.
    if (!Lookup(playing_sounds, clip->Name())) playing_sounds[clip->Name()] = Handle<AudioSource>(&source);
    // A length of 0 or less, such as the default -1, means the clip's own length. With 0.5 on a 2
    // s clip, the source is due for release, and so stopped, after half a second.
    const double end = platform::Time::TimeSinceSceneLoad() + (length > 0 ? double(length) : clip->Length());
    const auto entry = std::find_if(delay_clips.begin(), delay_clips.end(),
                                    [&](const DelayClip& d) { return d.source.Get() == &source; });
    // A restarted source has its end moved instead of getting a second entry, which would release
    // it at the old time.
    if (entry != delay_clips.end())
        entry->end = end;
    else
        delay_clips.push_back({Handle<AudioSource>(&source), end});
}

void SoundManager::OnUpdate() {
    const double now = platform::Time::TimeSinceSceneLoad();
    for (std::size_t i = 0; i < delay_clips.size(); ++i) {
        if (delay_clips[i].end > now) continue;
        AudioSource* source = delay_clips[i].source.Get();
        // The entry goes before the release, and the loop is left at once because erasing shifts
        // the later indices. Of two effects ending in the same frame, the second waits for the
        // next one.
        delay_clips.erase(delay_clips.begin() + std::ptrdiff_t(i));
        ReleaseSource(source);
        return;
    }
}

void SoundManager::ReleaseSource(AudioSource* source) {
    if (!source || !source->Clip()) return;
    source->Stop();
    const std::string name = source->Clip()->Name();
    // An overlapping copy must not remove the entry of the source that is still playing under this
    // name.
    if (Lookup(playing_sounds, name) == source) playing_sounds.erase(name);
    if (preserve_sounds.contains(name)) {
        AudioSource* kept = Lookup(preserved_sounds, name);
        if (!kept) {
            preserved_sounds[name] = Handle<AudioSource>(source);
            return;
        }
        // A preserved source that was replayed is in its place already. A different copy of the
        // same clip goes on to the ordinary cache.
        if (kept == source) return;
    }
    // The cache holds one source per clip name. A further copy, or one arriving when the cache is
    // full, is destroyed with its object.
    if (int(cached_sounds.size()) < kMaxCachedSources && !Lookup(cached_sounds, name)) {
        cached_sounds[name] = Handle<AudioSource>(source);
        return;
    }
    platform::Destroy(source->Owner());
}

// --- script surface

void SoundManager::Describe(platform::reflect::ClassBuilder<SoundManager>& c) {
    using platform::reflect::Defaults;
    using platform::reflect::Select;
    using Self = SoundManager;
    // Select picks one overload by its signature. The -1 lengths are repeated because a function
    // pointer does not carry C++ default arguments.
    c.Name("Corvix.SoundManager")
        .Base<Manager>()
        .Method("LoadAudioClip", &Self::LoadAudioClip)
        .Method("CanPlayBackSound", &Self::CanPlayBackSound)
        .Method("CanPlaySoundEffect", &Self::CanPlaySoundEffect)
        .Method("PlayBacksound", Select<void(const std::string&, bool)>(&Self::PlayBacksound))
        .Method("PlayBacksound", Select<void(AudioClip*, bool)>(&Self::PlayBacksound))
        .Method("FadeBackground", &Self::FadeBackground)
        .Method("StopBackground", &Self::StopBackground)
        .Method("SetBGMVolume", &Self::SetBGMVolume)
        .Method("Play", Select<bool(const std::string&, float)>(&Self::Play), Defaults(-1.f))
        .Method("Play", Select<AudioSource*(AudioClip*, float)>(&Self::Play), Defaults(-1.f))
        .Method("RegisterPreserveSound", &Self::RegisterPreserveSound)
        .Method("RegisterDuplicateSound", &Self::RegisterDuplicateSound);
}

}  // namespace Corvix
