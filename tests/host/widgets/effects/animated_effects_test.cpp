// Time-driven effects: the material values they drive frame by frame, and what they tell Lua.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/startup/base.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/widgets/effects/effects.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/script_calls_recorder.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::reflect::Value;
using platform::ui::Material;
using platform::ui::UiElement;

using FakeLua = Corvix::test::ScriptCallsRecorder;

class EffectsTest : public Corvix::test::EngineTest {
protected:
    // The script-call hook points at a component of the scene, so it is cleared first, before the
    // base class tears the engine down. The facade goes last, so the next test starts from a fresh
    // instance with no managers left from this one.
    void TearDown() override {
        Corvix::SetScriptCalls(nullptr);
        EngineTest::TearDown();
        Corvix::AppFacade::ReleaseInstance();
    }
    // The managers' object with a game manager and the Lua stand-in registered.
    FakeLua* RegisterManagers() {
        SceneObject* host = SceneObject::Create("GameManager");
        auto* facade = Corvix::AppFacade::Instance();
        facade->AddManager(Corvix::ManagerName::Game, host->AddComponent<Corvix::Manager>());
        auto* lua = host->AddComponent<FakeLua>();
        facade->AddManager(Corvix::ManagerName::Lua, lua);
        Corvix::SetScriptCalls(lua);
        return lua;
    }
};

// A ray with its two children, the beam drawing with a material of its own template.
class ColorRayTest : public EffectsTest {
protected:
    // The beam with its material, the head and the updater exist before ColorRay is added. The
    // tests read rayMaterial without running a frame first, so the ray has to find its parts as
    // soon as it is added.
    void SetUp() override {
        shader = std::make_unique<platform::ui::Shader>("Effects/Ray", "");
        templateMaterial = std::make_unique<Material>(shader.get(), "ray material");
        SceneObject* root = SceneObject::Create("ray_root");
        platform::ui::EnsureElement(root);
        SceneObject* beam = SceneObject::Create("ray", root);
        beam->AddComponent<platform::ui::Image>()->SetMaterial(templateMaterial.get());
        top = SceneObject::Create("img_top", root);
        platform::ui::EnsureElement(top);
        SceneObject::Create("updater")->AddComponent<ColorRayUpdater>();
        ray = root->AddComponent<ColorRay>();
        beamGraphic = beam->GetComponent<platform::ui::Image>();
    }
    // The copy the ray draws with, not templateMaterial. It dereferences rayMaterial, which must
    // be set by then.
    Material& Mat() { return *ray->rayMaterial.Get(); }

    // Declared before the material, which is built from its raw pointer: members are destroyed in
    // reverse order, so the shader outlives it.
    std::unique_ptr<platform::ui::Shader> shader;
    std::unique_ptr<Material> templateMaterial;
    SceneObject* top = nullptr;
    platform::ui::Image* beamGraphic = nullptr;
    ColorRay* ray = nullptr;
};

TEST_F(ColorRayTest, TheBeamDrawsWithItsOwnCopyOfTheMaterial) {
    ASSERT_TRUE(ray->rayMaterial);
    EXPECT_NE(ray->rayMaterial.Get(), templateMaterial.get());
    EXPECT_EQ(beamGraphic->GetExplicitMaterial().Get(), ray->rayMaterial.Get());
    EXPECT_EQ(Mat().GetShader().Get(), shader.get());
    // Emitting comes before the check, so that values meant for the copy would show up on the
    // template if the two were the same material.
    ray->EmmitRay();
    EXPECT_FALSE(templateMaterial->HasProperty("_Progress"));  // the template's material stays untouched
}

// The beam's length is sqrt(d * d - 20 * 20), held at 0 from 20 downwards: (100, 100) is
// sqrt(20000) away, and sqrt(20000 - 400) = 140. The tilt is atan(10 / length), taken off the
// angle when the end lies to the right and added when it lies to the left. At length 0 it becomes
// a full 90 degrees, which gives the -90 of the last two rows.
TEST_F(ColorRayTest, PlacementLaysTheBeamFromStartToEnd) {
    const float tilt = std::atan(10.0f / 140.0f) * platform::kRad2Deg;  // for beams 140 long
    const struct {
        const char* name;
        Vector3 end;
        float length;
        float degrees;
        // An end that is not above the start lowers the head by 20 and flips it, so (100, -100)
        // puts the head at y = -120 and (20, 0) puts it at -20.
        Vector3 head;
        // One ray serves the whole table, so the order of the rows matters: "down right" flips the
        // head, and "up left" still sees -1 although its end lies above the start.
        float headScaleY;  // flips are never undone
    } cases[] = {
        {"up right", {100, 100, 0}, 140, 45 - tilt, {100, 100, 0}, 1},
        {"down right", {100, -100, 0}, 140, -45 - tilt, {100, -120, 0}, -1},
        {"up left", {-100, 100, 0}, 140, 135 + tilt, {-100, 100, 0}, -1},
        {"down left", {-100, -100, 0}, 140, -135 + tilt, {-100, -120, 0}, -1},
        {"straight up: no tilt", {0, 100, 0}, std::sqrt(9600.0f), 90, {0, 100, 0}, -1},
        {"exactly 20 apart", {20, 0, 0}, 0, -90, {20, -20, 0}, -1},
        {"closer than 20", {10, 0, 0}, 0, -90, {10, -20, 0}, -1},
    };
    // Switched off beforehand so that the first row proves ResetPos turns the beam on again.
    ray->rayTrans->Owner()->SetActive(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ray->ResetPos({0, 0, 0}, c.end, false);
        UiElement* beam = ray->rayTrans.Get();
        EXPECT_TRUE(beam->Owner()->IsActiveSelf());
        EXPECT_NEAR(beam->Size().x, c.length, 1e-3f);
        EXPECT_EQ(beam->Size().y, 64);
        EXPECT_EQ(beam->LocalRotation(), platform::Quaternion::Euler(0, 0, c.degrees));
        EXPECT_EQ(beam->LocalPosition(), Vector3(0, 0, 0));
        const UiElement* head = top->GetComponent<UiElement>();
        EXPECT_EQ(head->LocalPosition(), c.head);
        EXPECT_EQ(head->LocalScale().y, c.headScaleY);
        EXPECT_EQ(ray->rayState, RayState::Ray_None);  // no animation asked for
    }
}

TEST_F(ColorRayTest, StatesDriveTheShaderAndTellLuaAtTheEnd) {
    // The managers are registered before the ray starts, so the event at full length has somewhere
    // to go.
    FakeLua* lua = RegisterManagers();
    // Growth takes 64 frames. After n of them _Progress is 0.2 + 0.79 * n / 64, so 16 frames give
    // 0.2 + 0.1975 = 0.3975. Frame 62 stands at 0.96875, just short of the head's 0.97, and frame
    // 63 at 0.984375 is past it. Powers of two add up without rounding, so the state changes fall
    // on exact frames.
    ray->delta_progress = 1.0f / 64;  // exact steps of one frame a second
    // Two frames of staying, then eight of dissolving at 0.125 a frame, which the table looks at
    // half way and at the end.
    ray->delta_stay = 0.5f;
    ray->delta_decress = 0.125f;
    ray->SetEventTag("RayArrived", 7);
    ray->ResetPos({0, 0, 0}, {300, 400, 0}, true);
    // The starting index is random, so the expected _RandIndex values are offsets from the one
    // this ray got.
    const float r = ray->startRand;
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 1);

    const struct {
        const char* name;
        // The first row runs no frame and so checks what ResetPos itself wrote to the material.
        int frames;  // one second each, since the row before
        RayState state;
        float progress, randIndex, clip;
        bool headShown;
        // The total so far, not the number since the last row. It stays at 1 to the end, so
        // dissolving sends no second event.
        std::size_t events;
    } rows[] = {
        {"grows from 0.2", 0, RayState::Ray_Progress, 0.2f, r, 0, false, 0},
        {"a quarter grown", 16, RayState::Ray_Progress, 0.3975f, r + 0.05f, 0, false, 0},
        {"the head waits for 0.97", 46, RayState::Ray_Progress, 0.2f + 0.79f * 62 / 64, r + 0.2f * 62 / 64, 0,
         false, 0},
        {"the head shows", 1, RayState::Ray_Progress, 0.2f + 0.79f * 63 / 64, r + 0.2f * 63 / 64, 0, true, 0},
        {"full length: stays and tells Lua", 1, RayState::Ray_Stay, 0.99f, r + 0.2f, 0, true, 1},
        {"dissolving starts", 2, RayState::Ray_Decress, 0.96f, r + 0.2f, 0, false, 1},
        {"half dissolved", 4, RayState::Ray_Decress, 0.96f, r + 0.05f, 0.55f, false, 1},
        {"gone", 4, RayState::Ray_None, 0.96f, r + 0.1f, 1, false, 1},
        {"and nothing more", 10, RayState::Ray_None, 0.96f, r + 0.1f, 1, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine.Frames(row.frames, 1.0);
        EXPECT_EQ(ray->rayState, row.state);
        EXPECT_NEAR(Mat().GetFloat("_Progress"), row.progress, 1e-5f);
        EXPECT_NEAR(Mat().GetFloat("_RandIndex"), row.randIndex, 1e-5f);
        EXPECT_NEAR(Mat().GetFloat("_DissoveAlphaClip"), row.clip, 1e-5f);
        EXPECT_EQ(top->IsActiveSelf(), row.headShown);
        EXPECT_EQ(lua->calls.size(), row.events);
    }
    ASSERT_EQ(lua->calls.size(), 1u);
    EXPECT_EQ(lua->calls[0].first, "PGame.OnEvent");
    EXPECT_EQ(lua->calls[0].second, (Corvix::ScriptArgs{Value("RayArrived"), Value(7)}));
}

TEST_F(ColorRayTest, RaysLeaveTheUpdaterWhenDestroyed) {
    engine.Frames(1);
    ASSERT_EQ(ColorRayUpdater::Rays().size(), 1u);
    EXPECT_EQ(ColorRayUpdater::Rays()[0].Get(), ray);
    platform::Destroy(ray->Owner());
    // The list is empty straight after the destruction, with no frame in between. The frame that
    // follows runs the updater with no ray left.
    EXPECT_TRUE(ColorRayUpdater::Rays().empty());
    engine.Frames(1);
}

TEST_F(EffectsTest, TimerFeedsTheSharedMaterial) {
    Material shared(platform::ui::Shader::Find("UI/Default"), "animated");
    SceneObject* o = SceneObject::Create("glow");
    // The material is set before the timer is added, because input_mat is expected to hold it at
    // once.
    o->AddComponent<platform::ui::Image>()->SetMaterial(&shared);
    auto* timer = o->AddComponent<UITimerAdditive>();
    EXPECT_EQ(timer->input_mat.Get(), &shared);  // not a copy
    // Two seconds in four frames, divided by the default mono_2_shader of 20, give 0.1.
    engine.Frames(4, 0.5);
    EXPECT_FLOAT_EQ(shared.GetFloat("_InputTimer"), 2.0f / 20);
    timer->SetTimer(10);  // ignored unless manual
    EXPECT_FLOAT_EQ(shared.GetFloat("_InputTimer"), 2.0f / 20);

    timer->manual = true;
    engine.Frames(2, 0.5);  // the clock no longer feeds it
    EXPECT_FLOAT_EQ(shared.GetFloat("_InputTimer"), 2.0f / 20);
    // The divisor applies to values set by hand as well: 10 / 4 = 2.5. It stays at 4 for the clock
    // below.
    timer->mono_2_shader = 4;
    timer->SetTimer(10);
    EXPECT_FLOAT_EQ(shared.GetFloat("_InputTimer"), 2.5f);

    timer->manual = false;  // re-enabling restarts the clock
    timer->SetEnabled(false);
    timer->SetEnabled(true);
    // Half a second since the restart gives 0.5 / 4 = 0.125. Time counted before the restart would
    // make it larger.
    engine.Frames(1, 0.5);
    EXPECT_FLOAT_EQ(shared.GetFloat("_InputTimer"), 0.5f / 4);
}

// Records what an effect asks of the image pass.
class RecordingPass : public platform::ui::ImagePass {
public:
    // A null entry stands for a plain copy and an address for a copy through that material, so one
    // list shows both the kind and the order of the passes.
    void Copy() override { passes.push_back(nullptr); }
    void CopyThrough(const Material& material) override { passes.push_back(&material); }
    std::vector<const Material*> passes;
};

TEST_F(EffectsTest, WaterWavesRippleUntilEveryWaveIsOld) {
    auto* wave = SceneObject::Create("camera")->AddComponent<WaterWaveEffect>();
    ASSERT_TRUE(wave->waveMaterial);
    EXPECT_EQ(wave->waveMaterial->Name(), "Custom/WaterWave2");
    RecordingPass pass;
    engine.Frames(1, 0.25);
    wave->OnRenderImage(pass);
    EXPECT_EQ(pass.passes, std::vector<const Material*>{nullptr});  // no wave: copied unchanged

    const Vector2 screen(float(platform::Application::ScreenWidth()),
                         float(platform::Application::ScreenHeight()));
    // A quarter of the width and half the height, which becomes the centre (0.25, 0.5) in screen
    // fractions. The frame after it lets the injected position reach the input before the wave is
    // added.
    platform::InputInjector::MouseMove({screen.x / 4, screen.y / 2});
    engine.Frames(1, 0.25);
    wave->AddWavePoint(-5, 99);  // the pointer decides, not the arguments
    EXPECT_TRUE(wave->enabledWave);
    EXPECT_EQ(wave->count, 1);
    wave->A = 0.5f;
    pass.passes.clear();
    wave->OnRenderImage(pass);
    const Material& m = *wave->waveMaterial.Get();
    EXPECT_EQ(pass.passes, std::vector<const Material*>{&m});
    EXPECT_FLOAT_EQ(m.GetFloat("_A"), 0.5f);
    EXPECT_FLOAT_EQ(m.GetFloat("_w1"), 2);
    EXPECT_FLOAT_EQ(m.GetFloat("_w2"), 30);
    EXPECT_FLOAT_EQ(m.GetFloat("_t"), 0);
    EXPECT_FLOAT_EQ(m.GetFloat("_waveSpeed"), 0.3f);
    EXPECT_FLOAT_EQ(m.GetFloat("_waveWidth"), 0.2f);
    // The z of a centre is the wave's age. The material gets the ages from before the step, so the
    // uploaded centre still has 0 while center_list already holds 0.25 after the same pass.
    std::vector<platform::Vector4> centres = m.GetVectorArray("_center");
    ASSERT_EQ(centres.size(), 20u);
    EXPECT_EQ(centres[0], platform::Vector4(0.25f, 0.5f, 0, 0));
    EXPECT_EQ(centres[1], platform::Vector4(0, 0, 10, 0));  // never used
    EXPECT_FLOAT_EQ(wave->waveTime, 0.25f);                 // the frame's step, after the pass
    EXPECT_FLOAT_EQ(wave->center_list[0].z, 0.25f);

    // No engine frame runs here, so each pass adds the last frame's 0.25 again. These three draw
    // with _t at 0.25, 0.5 and 0.75 and leave waveTime at 1. The fifth pass brings it to 1.25 and
    // ends the effect.
    for (int i = 0; i < 3; ++i) wave->OnRenderImage(pass);
    EXPECT_FLOAT_EQ(m.GetFloat("_t"), 0.75f);
    EXPECT_TRUE(wave->enabledWave);  // an age of exactly exitTime is not past it
    wave->OnRenderImage(pass);
    EXPECT_FALSE(wave->enabledWave);
    pass.passes.clear();
    wave->OnRenderImage(pass);
    EXPECT_EQ(pass.passes, std::vector<const Material*>{nullptr});
}

TEST_F(EffectsTest, TwentyFirstWaveTakesTheFirstSlot) {
    auto* wave = SceneObject::Create("camera")->AddComponent<WaterWaveEffect>();
    // The slots form a ring of 20, so after the twentieth wave count is back at 0 and points at
    // the oldest one.
    for (int i = 0; i < 20; ++i) wave->AddWavePoint(0, 0);
    EXPECT_EQ(wave->count, 0);
    // An age the new wave has to overwrite. Were the slot reused without resetting it, z would
    // still be 5 below.
    wave->center_list[0].z = 5;
    platform::InputInjector::MouseMove({float(platform::Application::ScreenWidth()), 0});
    engine.Frames(1);
    wave->AddWavePoint(0, 0);
    EXPECT_EQ(wave->center_list[0], platform::Vector4(1, 0, 0, 0));
    EXPECT_EQ(wave->count, 1);
}

// "tr_effect" with its target and two emitters.
class FlightTest : public EffectsTest {
protected:
    // The hierarchy and its names are complete before ParticleAnimCalc is added. The emitters are
    // named from 1 but indexed from 0, so "particle_fly1" is flies[0] and takes the first point
    // passed to StartSimulate.
    void SetUp() override {
        SceneObject* root = SceneObject::Create("flight");
        SceneObject* effect = SceneObject::Create("tr_effect", root);
        target = platform::ui::EnsureElement(SceneObject::Create("pos_target", effect));
        for (int i = 1; i <= 2; ++i)
            flies.push_back(SceneObject::Create("particle_fly" + std::to_string(i), effect)
                                ->AddComponent<platform::particles::ParticleSystem>());
        calc = root->AddComponent<ParticleAnimCalc>();
    }
    Vector2 At(int i) const {
        return Vector2(flies[std::size_t(i)]->Owner()->GetComponent<UiElement>()->LocalPosition());
    }

    UiElement* target = nullptr;
    std::vector<platform::particles::ParticleSystem*> flies;
    ParticleAnimCalc* calc = nullptr;
};

TEST_F(FlightTest, LifetimesCoverTheFlightAndEmittersRestart) {
    // Gives the emitters particles to lose, so that the zero counts further down prove a restart.
    for (auto* fly : flies) fly->Simulate(1);
    ASSERT_GT(flies[0]->ParticleCount(), 0);
    // Far: acceleration time (1000 - 400) / 800; near: negative, a shorter flight.
    const float total = calc->StartSimulate({{1000, 0}, {200, 0}});
    // The farthest point sets the total, 1.55 seconds with its margin of 0.1. The lifetimes carry
    // a smaller margin of 0.03: 0.3 + 0.75 + 0.4 + 0.03 = 1.48 for the far emitter and 0.3 - 0.25
    // + 0.4 + 0.03 = 0.48 for the near one.
    EXPECT_FLOAT_EQ(total, 0.3f + 0.75f + 0.4f + 0.1f);
    EXPECT_EQ(calc->particleCount, 2);
    EXPECT_EQ(calc->listMid, (std::vector<float>{0.75f, -0.25f}));
    EXPECT_EQ(calc->listDist, (std::vector<float>{1000, 200}));
    EXPECT_FLOAT_EQ(flies[0]->startLifetime, 1.48f);
    EXPECT_FLOAT_EQ(flies[1]->startLifetime, 0.48f);
    EXPECT_EQ(calc->monitor_timer, 0);
    for (auto* fly : flies) EXPECT_EQ(fly->ParticleCount(), 0);  // restarted by the reactivation

    // Near points only: at least a second, plus the margin.
    EXPECT_FLOAT_EQ(calc->StartSimulate({{100, 0}}), 1.1f);
}

// The rows fall at 0.1, 0.3, 0.825, 1.3 and 1.65 seconds. Half way through the spread the emitters
// have covered 1 - 0.5 * 0.5 * 0.5 = 0.875 of their distance. The far values fit a flight that
// leaves at 0.45, speeds up from 600 to 1000 a second over 0.75 seconds and then holds that speed:
// 0.375 seconds in it has covered 225 + 37.5 = 262.5, which leaves 737.5.
TEST_F(FlightTest, ParticlesSpreadCruiseAccelerateAndArrive) {
    calc->StartSimulate({{1000, 0}, {200, 0}});
    const struct {
        const char* name;
        // One frame per row, of very different lengths, so positions have to follow from the time
        // passed and not from the number of frames.
        double step;  // seconds since the row before
        Vector2 far, near;
    } rows[] = {
        {"waiting", 0.1, {0, 0}, {0, 0}},
        {"half spread", 0.2, {875, 0}, {175, 0}},
        {"accelerating", 0.525, {737.5f, 0}, {0, 0}},  // the near one has arrived
        {"arriving", 0.475, {300, 0}, {0, 0}},
        {"there", 0.35, {0, 0}, {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine.Frames(1, row.step);
        EXPECT_NEAR(At(0).x, row.far.x, 0.05f);
        EXPECT_NEAR(At(0).y, row.far.y, 0.05f);
        EXPECT_NEAR(At(1).x, row.near.x, 0.05f);
    }
    // The distance flown runs past the 1000 there was to cover: 600 while accelerating, then 0.45
    // * 1000. The emitter is held at the target all the same.
    EXPECT_NEAR(calc->prev_dist, 1050, 0.1f);

    target->SetLocalPosition({0, 0, 0});
    // The clock goes from 1.65 to 3.65. A single second would leave it at 2.65, with the flight
    // still on.
    engine.Frames(2, 1.0);  // past three seconds the flight stops
    EXPECT_EQ(calc->monitor_timer, -100);
    // Moving the target shows that the flight has really stopped, since the emitters stay where
    // they arrived.
    target->SetLocalPosition({50, 50, 0});
    engine.Frames(1);
    EXPECT_EQ(At(0), Vector2(0, 0));
}

// Both values follow the count divided by 1000 and capped at 1: gravity is 1 + 4 * curve and
// emission 10 + 90 * curve. 500 particles give 3 and 55, and 4000 give the upper ends 5 and 100.
TEST_F(EffectsTest, SnowfallFollowsTheParticleCount) {
    auto* snow = SceneObject::Create("snow")->AddComponent<platform::particles::ParticleSystem>();
    // Far longer than the simulated second, so no particle dies before it is counted.
    snow->startLifetime = 100;
    auto* control = SceneObject::Create("control")->AddComponent<SnowfallController>();
    control->snowParticleSystem = snow;
    control->gravityModifierCurve = platform::particles::Curve::Linear(0, 0, 1, 1);
    // With flat tangents at both keys the curve is 3 * t * t - 2 * t * t * t, so 250 particles
    // give 0.1875 - 0.03125 = 0.15625.
    control->emissionRateCurve =
        platform::particles::Curve({{0, 0, 0, 0}, {1, 1, 0, 0}});  // eases in and out
    const struct {
        int particles;
        float gravity, emission;
    } cases[] = {{0, 1, 10}, {500, 3, 55}, {250, 2, 10 + 90 * 0.15625f}, {4000, 5, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.particles);
        snow->Clear();
        // A rate equal to the wanted count, run for one second and capped by maxParticles, yields
        // exactly that many. It has to be set again for each row because the controller overwrites
        // it in the frame below.
        snow->emissionRate = float(c.particles);
        snow->maxParticles = c.particles;
        snow->Play();
        snow->Simulate(1);
        // Stopped before the frame, so that the controller sees the count just asserted and no new
        // particles join it.
        snow->Stop();
        ASSERT_EQ(snow->ParticleCount(), c.particles);
        engine.Frames(1, 0.001);
        EXPECT_FLOAT_EQ(snow->gravityModifier, c.gravity);
        EXPECT_FLOAT_EQ(snow->emissionRate, c.emission);
    }
}

}  // namespace
