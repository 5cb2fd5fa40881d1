/*
 * AddWavePoint records a centre of age zero and switches the effect on; OnRenderImage then draws
 * with the current values, ages every slot and switches the effect off once all are past exitTime.
 * Waves age only in frames that are drawn, so waveTime stands still while the effect is off.
 */
#include "host/widgets/effects/water_wave_effect.h"

#include <algorithm>
#include <string>

#include "platform/core/application.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"

namespace {
constexpr float kUnusedAge = 10;
}

WaterWaveEffect::WaterWaveEffect() {
    // Starting at age 10 makes unused slots count as finished as long as exitTime is below 10.
    center_list.fill({0, 0, kUnusedAge, 0});
}

void WaterWaveEffect::OnCreate() {
    ownedMaterial_ = std::make_unique<platform::ui::Material>(platform::ui::Shader::Find(kShaderName),
                                                              std::string(kShaderName));
    // The handle refers to the material that ownedMaterial_ keeps alive.
    waveMaterial = ownedMaterial_.get();
}

void WaterWaveEffect::AddWavePoint(float, float) {
    const platform::Vector2 pointer = platform::Input::TouchCount() > 0
                                          ? platform::Input::GetTouch(0).position
                                          : platform::Input::MousePosition();
    // Dividing by the screen size gives fractions: x 480 on a screen 1920 wide becomes 0.25.
    center_list[std::size_t(count)] = {pointer.x / float(platform::Application::ScreenWidth()),
                                       pointer.y / float(platform::Application::ScreenHeight()), 0, 0};
    enabledWave = true;
    count = (count + 1) % kMaxWaves;
}

void WaterWaveEffect::OnRenderImage(platform::ui::ImagePass& pass) {
    platform::ui::Material* material = waveMaterial.Get();
    if (!enabledWave || !material) {
        pass.Copy();
        return;
    }
    material->SetFloat("_A", A);
    material->SetFloat("_w1", w1);
    material->SetFloat("_w2", w2);
    material->SetFloat("_t", waveTime);
    material->SetVectorArray("_center", {center_list.begin(), center_list.end()});
    material->SetFloat("_waveSpeed", waveSpeed);
    material->SetFloat("_waveWidth", waveWidth);
    pass.CopyThrough(*material);

    // Time advances after drawing, so a new wave is first drawn at age zero.
    const float dt = float(platform::Time::DeltaTime());
    waveTime += dt;
    bool allDone = true;
    for (platform::Vector4& centre : center_list) {
        // Ageing stays outside the short-circuited test below, so every slot ages even after one
        // is found unfinished.
        centre.z += dt;
        allDone = allDone && centre.z > exitTime;
    }
    if (allDone) enabledWave = false;
}

void WaterWaveEffect::Describe(platform::reflect::ClassBuilder<WaterWaveEffect>& c) {
    c.Name("WaterWaveEffect")
        .Field("A", &WaterWaveEffect::A)
        .Field("w1", &WaterWaveEffect::w1)
        .Field("w2", &WaterWaveEffect::w2)
        .Field("waveWidth", &WaterWaveEffect::waveWidth)
        .Field("waveSpeed", &WaterWaveEffect::waveSpeed)
        .Field("exitTime", &WaterWaveEffect::exitTime)
        .Method("AddWavePoint", &WaterWaveEffect::AddWavePoint);
}
