#pragma once
// WaterWaveEffect: a full-screen ripple over a camera's image, with up to 20 wave centres, drawn by the
// shader "Custom/WaterWave2" from "_A", "_w1", "_w2", "_t", "_center", "_waveSpeed" and "_waveWidth".
//
// Place it on the camera's object. While no wave is younger than exitTime the image passes unchanged.

#include <array>
#include <memory>
#include <string_view>

#include "platform/math/math.h"
#include "platform/ui/image_effect.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class WaterWaveEffect : public platform::ui::ImageEffect {
public:
    static constexpr int kMaxWaves = 20;
    static constexpr std::string_view kShaderName = "Custom/WaterWave2";

    float A = 0.08f;  // amplitude
    float w1 = 2;
    float w2 = 30;
    float waveWidth = 0.2f;
    float waveSpeed = 0.3f;
    float waveTime = 0;  // seconds of rippling so far
    float exitTime = 1;  // age in seconds after which a wave is done
    platform::Handle<platform::ui::Material> waveMaterial;
    bool enabledWave = false;
    // x, y: the centre as a fraction of the screen; z: its age in seconds (10 for a slot never used).
    std::array<platform::Vector4, kMaxWaves> center_list;
    int count = 0;  // the slot the next wave takes

    WaterWaveEffect();

    // Starts a wave under the pointer (the first touch, else the mouse), whatever the arguments say,
    // taking the slots in turn and overwriting the oldest after 20.
    void AddWavePoint(float x, float y);
    void OnRenderImage(platform::ui::ImagePass& pass) override;

    static void Describe(platform::reflect::ClassBuilder<WaterWaveEffect>& c);

protected:
    void OnCreate() override;

private:
    std::unique_ptr<platform::ui::Material> ownedMaterial_;
};
