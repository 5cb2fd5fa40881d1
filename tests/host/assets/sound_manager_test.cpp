/*
 * Plays short sounds and background music through a SoundManager in simulated time and checks
 * which AudioSource is started, restarted, muted, kept or destroyed. One test walks a table of
 * named cases, and each case gets a new manager and an emptied key-value store, so switches and
 * registrations made in one do not reach the next. The clips are WAV files written to a temporary
 * content folder, and time moves in engine frames of 0.1 s, so the checks depend on how many
 * frames have run since a sound began.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/assets/sound_manager.h"
#include "platform/core/key_value_store.h"
#include "tests/host/assets/assets_fixture.h"

namespace Corvix::test {
namespace {

using platform::Handle;
using platform::SceneObject;
using AudioSource = SoundManager::AudioSource;

constexpr double kStep = 0.1;  // seconds per frame; every clip lasts 1 s

class SoundManagerTest : public AssetsTest {
protected:
    // The store has to be open before FreshManager empties it and before the cases write switches
    // to it. The six e-clips are one more than the five idle sources that the cache case expects
    // to survive.
    void SetUp() override {
        AssetsTest::SetUp();
        ASSERT_TRUE(platform::KeyValueStore::Shared().Open(temp.Path() / "store.db"));
        for (const char* name : {"theme", "click", "e1", "e2", "e3", "e4", "e5", "e6"}) WriteClip(name);
    }
    // The base teardown runs while the store is still open, so objects that it takes down can
    // still reach their settings.
    void TearDown() override {
        AssetsTest::TearDown();
        platform::KeyValueStore::Shared().Close();
    }
    // One second of a quiet tone at "Resources/Sounds/<name>.wav".
    void WriteClip(const std::string& name) const {
        const auto folder = temp.Path() / "content" / "Resources" / "Sounds";
        std::filesystem::create_directories(folder);
        auto out = platform::audio::WavFileOutput::Create(folder / (name + ".wav"), 8000, 1);
        ASSERT_TRUE(out);
        // 8000 samples at 8000 Hz on one channel make exactly 1 s, so each 0.1 s frame is 10 % of
        // a clip.
        const std::vector<float> samples(8000, 0.1f);
        out->Write(samples);
    }

public:
    // A manager of its own on a new object, with both switches unset.
    void FreshManager() {
        // Emptied before the new manager exists; otherwise the 0 written by "effects off" would
        // still be there for the next case.
        ASSERT_TRUE(platform::KeyValueStore::Shared().DeleteAll());
        if (sound) platform::Destroy(sound->Owner());
        sound = SceneObject::Create("Sounds")->AddComponent<SoundManager>();
        engine.Frames(1, kStep);  // the music source comes with the first frame
    }
    SoundManager::AudioClip* Clip(const std::string& name) { return sound->LoadAudioClip("Sounds/" + name); }
    void Frames(int frames) { engine.Frames(frames, kStep); }
    // Adding 0.5 rounds to the nearest frame. 0.3 / 0.1 comes out just below 3 in floating point
    // and would be cut to 2 frames without it; 0.45 gives 4.5 and becomes 5 frames.
    void Seconds(double seconds) { Frames(int(seconds / kStep + 0.5)); }

    // Null until the first FreshManager, then replaced for each case. It is public, like the
    // helpers above, because the lambdas reach it through a SoundManagerTest&, which C++ does not
    // allow for protected members from a derived test class.
    SoundManager* sound = nullptr;
};

TEST_F(SoundManagerTest, Cases) {
    const struct {
        const char* name;
        std::function<void(SoundManagerTest&)> run;
    } cases[] = {
        {"a repeat within 30 % of play time starts nothing; later it restarts the same source",
         [](SoundManagerTest& t) {
             AudioSource* source = t.sound->Play(t.Clip("click"));
             ASSERT_TRUE(source);
             t.Seconds(0.2);
             // Play by name returns true when the request is settled without a clip, even if
             // nothing starts. Two frames are 20 % of the clip, which is under the 30 % mark.
             EXPECT_TRUE(t.sound->Play("click"));
             EXPECT_GT(source->Time(), 0.1) << "not restarted";
             // Three more frames bring the clip to 50 %, so the next request restarts it.
             t.Seconds(0.3);
             EXPECT_TRUE(t.sound->Play("click"));
             EXPECT_EQ(source->Time(), 0) << "restarted";
             EXPECT_TRUE(source->IsPlaying());
             // 1.0 s after the first start but only 0.5 s after the restart; an end time left over
             // from the first start would release the source here.
             t.Seconds(0.5);
             EXPECT_TRUE(source->IsAlive()) << "the restart keeps it busy for a whole clip again";
             EXPECT_TRUE(source->IsPlaying());
         }},
        {"a duplicate with more than 10 % left asks for a second copy",
         [](SoundManagerTest& t) {
             t.sound->RegisterDuplicateSound("click");
             AudioSource* first = t.sound->Play(t.Clip("click"));
             ASSERT_TRUE(first);
             t.Seconds(0.5);
             // False tells the caller to load the clip and pass it in. Half of the first copy is
             // left, so a registered duplicate gets a source of its own.
             EXPECT_FALSE(t.sound->Play("click"));
             AudioSource* second = t.sound->Play(t.Clip("click"));
             ASSERT_TRUE(second);
             EXPECT_NE(first, second);
             EXPECT_TRUE(first->IsPlaying());
             // Rounds up to 5 frames, so the first copy has now played about 1.0 s while the
             // second is only half through.
             t.Seconds(0.45);
             EXPECT_TRUE(t.sound->Play("click")) << "under 10 % left: the first copy restarts";
             EXPECT_EQ(first->Time(), 0);
         }},
        {"effects off",
         [](SoundManagerTest& t) {
             // Written after the manager was made, so the switch must be honoured at the time of
             // the request.
             ASSERT_TRUE(platform::KeyValueStore::Shared().SetInt("Corvix_SoundEffect", 0));
             EXPECT_FALSE(t.sound->CanPlaySoundEffect());
             EXPECT_EQ(t.sound->Play(t.Clip("click")), nullptr);
             EXPECT_FALSE(t.sound->Play("click"));
         }},
        {"music off",
         [](SoundManagerTest& t) {
             ASSERT_TRUE(platform::KeyValueStore::Shared().SetInt("Corvix_BackSound", 0));
             t.sound->PlayBacksound("Sounds/theme", true);
             ASSERT_TRUE(t.sound->MusicSource());
             EXPECT_FALSE(t.sound->MusicSource()->Clip());
             EXPECT_FALSE(t.sound->MusicSource()->IsPlaying());
             EXPECT_EQ(t.sound->MusicSource()->Volume(), 0);
         }},
        {"music on, the same music again, then silenced",
         [](SoundManagerTest& t) {
             EXPECT_TRUE(t.sound->CanPlayBackSound());
             // Set before there is any music; the volume has to be applied when the clip starts.
             t.sound->SetBGMVolume(0.5f);
             t.sound->PlayBacksound("Sounds/theme", true);
             AudioSource* music = t.sound->MusicSource();
             ASSERT_TRUE(music && music->Clip());
             EXPECT_EQ(music->Clip()->Name(), "theme");
             EXPECT_TRUE(music->Loop());
             EXPECT_TRUE(music->IsPlaying());
             EXPECT_FLOAT_EQ(music->Volume(), 0.5f);
             t.Seconds(0.3);
             t.sound->PlayBacksound("Sounds/theme", true);
             EXPECT_GT(music->Time(), 0.2) << "the same music is not restarted";
             // The same clip with false mutes the source through its volume.
             t.sound->PlayBacksound(t.Clip("theme"), false);
             EXPECT_EQ(music->Volume(), 0);
             t.sound->FadeBackground(true);
             // Twelve frames are enough for the fade to finish. It ends at full volume, not at the
             // 0.5 set earlier.
             t.Seconds(1.2);
             EXPECT_FLOAT_EQ(music->Volume(), 1.f);
             t.sound->StopBackground();
             EXPECT_FALSE(music->IsPlaying());
         }},
        {"the sixth idle source with a new name is destroyed",
         [](SoundManagerTest& t) {
             // Handles can be tested after the object is destroyed; a plain pointer would dangle.
             std::vector<Handle<SceneObject>> objects;
             for (const char* name : {"e1", "e2", "e3", "e4", "e5", "e6"}) {
                 AudioSource* source = t.sound->Play(t.Clip(name));
                 ASSERT_TRUE(source);
                 objects.emplace_back(source->Owner());
             }
             // Ten frames play all six clips to the end. The six frames after that allow one
             // release for each source: e1 to e5 fill the cache, and e6 finds no room.
             t.Seconds(1.0);
             t.Frames(6);  // one release per frame
             for (int i = 0; i < 5; ++i) EXPECT_TRUE(objects[i]) << i;
             EXPECT_FALSE(objects[5]);
             EXPECT_TRUE(t.sound->Play("e3")) << "a cached source is reused by name";
             EXPECT_TRUE(objects[2]->GetComponent<AudioSource>()->IsPlaying());
         }},
        {"a preserved sound keeps its source beyond the cache",
         [](SoundManagerTest& t) {
             // The same six sounds as in the case before, but now e6 outlives its release although
             // five idle sources are already kept.
             t.sound->RegisterPreserveSound("e6");
             std::vector<Handle<SceneObject>> objects;
             for (const char* name : {"e1", "e2", "e3", "e4", "e5", "e6"})
                 objects.emplace_back(t.sound->Play(t.Clip(name))->Owner());
             t.Seconds(1.0);
             t.Frames(6);
             for (const auto& object : objects) EXPECT_TRUE(object);
             EXPECT_TRUE(t.sound->Play("e6"));
             EXPECT_TRUE(objects[5]->GetComponent<AudioSource>()->IsPlaying());
         }},
        {"SetBGMVolume(1.5) plays at 1 and keeps 1.5",
         [](SoundManagerTest& t) {
             t.sound->PlayBacksound("Sounds/theme", true);
             t.sound->SetBGMVolume(1.5f);
             EXPECT_EQ(t.sound->MusicSource()->Volume(), 1.f);
             EXPECT_EQ(t.sound->MusicVolumeSetting(), 1.5f);
         }},
    };
    // A failed ASSERT leaves only the lambda it is in, so the remaining cases still run; the trace
    // names the one that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshManager();
        c.run(*this);
    }
}

}  // namespace
}  // namespace Corvix::test
