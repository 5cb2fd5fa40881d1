/*
 * Plays short clips through the mixer into WAV files and compares the samples read back with
 * values worked out by hand. The engine is stepped in fixed 4 ms frames and the output runs at
 * 1000 Hz, so each engine frame yields exactly four output frames. A file can be read only after
 * the mixer's output has been taken away, which closes it. Other tests cover when a source may
 * play and how built-in clips are found by path.
 */
#include "platform/audio/audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace platform::audio {
namespace {

using Corvix::test::TempDir;

// Returns the samples of all channels interleaved. If the file cannot be opened the result is
// empty and channels keeps its old value, which is why callers set it to 0 first.
std::vector<float> ReadWav(const std::filesystem::path& file, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> samples(std::size_t(info.frames * info.channels));
    // The readf call counts frames, not samples, so the buffer needs frames times channels
    // elements.
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    channels = info.channels;
    return samples;
}

// Float samples are stored without conversion to integers. The return type must be void because
// ASSERT_NE returns from the function; on failure it leaves this helper, not the calling test.
void WriteWav(const std::filesystem::path& file, int rate, const std::vector<float>& samples) {
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

class AudioTest : public Corvix::test::EngineTest {
protected:
    // Each source gets a scene object of its own, so a test can deactivate or destroy one without
    // touching the others.
    AudioSource* NewSource(Handle<AudioClip> clip, bool loop = false, float volume = 1) {
        auto* source = SceneObject::Create("speaker")->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->SetLoop(loop);
        source->SetVolume(volume);
        return source;
    }
    // Runs `frames` frames of 4 ms each, mixed at 1000 Hz (4 output frames per engine frame).
    void Frames(int frames) { engine.Frames(frames, 0.004); }

    TempDir dir;
    // At 1000 Hz these five samples last 5 ms, so the clip ends one sample into the second engine
    // frame.
    const std::vector<float> ramp{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
};

TEST_F(AudioTest, WavOutputHoldsWhatPlayed) {
    // Three engine frames give the twelve output frames. In the restart row the first frame plays
    // .1 to .4, Play rewinds, the second plays .1 to .4 again and the third has .5 and silence. At
    // 500 Hz the clip moves half a sample per output frame, so five samples fill ten frames.
    const struct {
        const char* name;
        int clipRate;
        int outChannels;
        bool loop;
        float volume;
        bool restartAfterFirstFrame;
        std::vector<float> expected;  // 12 output frames, interleaved
        bool playingAfter;
    } cases[] = {
        {"once, then silence",
         1000,
         1,
         false,
         1,
         false,
         {.1f, .2f, .3f, .4f, .5f, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"loop wraps",
         1000,
         1,
         true,
         1,
         false,
         {.1f, .2f, .3f, .4f, .5f, .1f, .2f, .3f, .4f, .5f, .1f, .2f},
         true},
        {"volume scales",
         1000,
         1,
         false,
         0.5f,
         false,
         {.1f * .5f, .2f * .5f, .3f * .5f, .4f * .5f, .5f * .5f, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"play while playing restarts",
         1000,
         1,
         false,
         1,
         true,
         {.1f, .2f, .3f, .4f, .1f, .2f, .3f, .4f, .5f, 0, 0, 0},
         false},
        {"half rate clip holds each sample twice",
         500,
         1,
         false,
         1,
         false,
         {.1f, .1f, .2f, .2f, .3f, .3f, .4f, .4f, .5f, .5f, 0, 0},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.Path() / (std::string(c.name) + ".wav");
        Mixer* mixer = Mixer::Current();
        ASSERT_NE(mixer, nullptr);
        mixer->SetOutput(WavFileOutput::Create(file, 1000, c.outChannels));
        // The clip lives on the stack while the source refers to it by handle, so the source is
        // destroyed before the iteration ends.
        AudioClip clip("ramp", 1, c.clipRate, ramp);
        AudioSource* source = NewSource(&clip, c.loop, c.volume);
        source->Play();
        Frames(1);
        // Time is in seconds: one frame uses four samples at 1000 Hz but two at 500 Hz, and both
        // are 0.004.
        EXPECT_DOUBLE_EQ(source->Time(), 0.004);  // 4 ms into the clip at any clip rate
        if (c.restartAfterFirstFrame) {
            source->Play();
            EXPECT_EQ(source->Time(), 0.0);
        }
        Frames(2);
        EXPECT_EQ(source->IsPlaying(), c.playingAfter);
        EXPECT_EQ(mixer->PlayingCount(), c.playingAfter ? 1 : 0);
        mixer->SetOutput(nullptr);  // closes the file
        Destroy(source->Owner());

        int channels = 0;
        const std::vector<float> got = ReadWav(file, channels);
        EXPECT_EQ(channels, c.outChannels);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            EXPECT_FLOAT_EQ(got[i], c.expected[i]);
        }
    }
}

TEST_F(AudioTest, SourcesMixIntoEveryChannelAndClip) {
    const auto file = dir.Path() / "mix.wav";
    Mixer::Current()->SetOutput(WavFileOutput::Create(file, 1000, 2));
    // Eight samples last two engine frames, so the first loud source has run out when the third
    // frame begins.
    AudioClip loud("loud", 1, 1000, std::vector<float>(8, 0.8f));
    AudioClip quiet("quiet", 1, 1000, std::vector<float>(8, -0.3f));
    NewSource(&loud)->Play();
    AudioSource* second = NewSource(&quiet);
    second->Play();
    Frames(1);
    NewSource(&loud)->Play();  // 0.8 + 0.8 - 0.3 clips to 1
    Frames(1);
    // In the third frame only the later loud source is left, with four samples to go, hence 0.8.
    second->Stop();
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(second->Time(), 0.0);
    Frames(1);
    Mixer::Current()->SetOutput(nullptr);

    int channels = 0;
    const std::vector<float> got = ReadWav(file, channels);
    // Three engine frames of four output frames with two channels each.
    ASSERT_EQ(got.size(), 24u);
    const float expectedFrames[] = {0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0.8f, 0.8f, 0.8f, 0.8f};
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        // Neighbouring samples are the two channels of one frame, so halving the index compares
        // both with the same value.
        EXPECT_FLOAT_EQ(got[i], expectedFrames[i / 2]);
    }
}

TEST_F(AudioTest, OnlyEnabledSourcesOnActiveObjectsPlay) {
    AudioClip clip("ramp", 1, 1000, ramp);
    AudioSource* noClip = NewSource(nullptr);
    noClip->Play();
    EXPECT_FALSE(noClip->IsPlaying());

    AudioSource* inactive = NewSource(&clip);
    inactive->Owner()->SetActive(false);
    inactive->Play();
    EXPECT_FALSE(inactive->IsPlaying());
    // One warning for the missing clip and one for the inactive object.
    EXPECT_EQ(log.Count(LogType::Warning, "AudioSource.Play"), 2);

    // The sources from here on loop, so they cannot stop by reaching the end of the clip.
    AudioSource* disabled = NewSource(&clip, true);
    disabled->Play();
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->IsPlaying());

    AudioSource* destroyed = NewSource(&clip, true);
    destroyed->Play();
    AudioSource* reclipped = NewSource(&clip, true);
    reclipped->Play();
    AudioClip other("other", 1, 1000, ramp);
    reclipped->SetClip(&other);
    EXPECT_FALSE(reclipped->IsPlaying());

    Destroy(destroyed->Owner());
    // The other sources have stopped by now, so this one was the last being counted.
    EXPECT_EQ(Mixer::Current()->PlayingCount(), 0);
    Frames(2);  // the destroyed source's memory is gone; the mixer must not reach it
    EXPECT_EQ(Mixer::Current()->PlayingCount(), 0);
}

TEST_F(AudioTest, BuiltInClipsLoadFromTheResourcesFolder) {
    WriteWav(dir.Path() / "Resources/Sounds/click.wav", 1000, ramp);
    DeviceProfile profile = Application::Profile();
    profile.contentPath = dir.Path();
    Application::ApplyProfile(profile);

    // The extension may be left out. A clip that is not there is a warning, while a climbing or
    // absolute path is an error, even though the climbing one leads to the real file.
    const struct {
        const char* path;
        bool found;
        LogType logged;
    } cases[] = {
        {"Sounds/click", true, LogType::Log},        {"Sounds/click.wav", true, LogType::Log},
        {"Sounds/missing", false, LogType::Warning}, {"../Resources/Sounds/click", false, LogType::Error},
        {"/Sounds/click", false, LogType::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log.Clear();
        Handle<AudioClip> clip = LoadBuiltInClip(c.path);
        EXPECT_EQ(bool(clip), c.found);
        if (c.found) {
            EXPECT_EQ(clip->Name(), "click");
            // Five samples at 1000 Hz.
            EXPECT_FLOAT_EQ(clip->Length(), 0.005f);
        } else {
            EXPECT_EQ(log.Count(c.logged, "LoadBuiltInClip"), 1);
        }
    }
    // The explicit length of 14 keeps the NUL and the x in the view; cut off at the NUL, the path
    // would name the clip that exists.
    EXPECT_FALSE(LoadBuiltInClip(std::string_view("Sounds/click\0x", 14)));
    // The profile is process-wide and still points into this test's folder.
    Application::Reset();
}

}  // namespace
}  // namespace platform::audio
