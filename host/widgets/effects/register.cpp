/*
 * Enters this library's component classes into the reflection registry, together with the platform
 * classes and shaders they are used with. RegisterClasses is the single entry point and runs
 * straight through, with no condition and no result to check. A class gets into the registry from
 * here only by its own Register line, so a new component needs one as well.
 */
#include "host/widgets/effects/effects.h"
#include "platform/particles/particles.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

namespace widgets::effects {

void RegisterClasses() {
    using platform::reflect::Register;
    // The particle classes go in before the widgets; SnowfallController, for one, has a field that
    // refers to a ParticleSystem.
    platform::particles::RegisterClasses();
    platform::physics::RegisterClasses();
    AddBuiltInShaders();
    // The global module.
    Register<ColorRay>();
    Register<ColorRayUpdater>();
    Register<CatmullPath>();
    Register<UITimerAdditive>();
    Register<ParticleAnimCalc>();
    Register<Bezier>();
    Register<WaterWaveEffect>();
    Register<SnowfallController>();
    Register<AlphaBtnImage>();
    Register<UIPolygon>();
    Register<CornerLine>();
    Register<FlexibleJigsaw>();
    Register<ProgressBar>();
    Register<ProgressSetting>();
    Register<ToggleSlider>();
    // Built by templates.
    Register<UITextureLine>();
    Register<UITextureOutline>();
    Register<JigsawSelector>();
    Register<ScratchReceiver>();
    Register<ScreenScratcher>();
    Register<UIEffectBatch>();
    Register<StopEffectBatch>();
    Register<UIEffectWeak>();
    Register<EnableBatch>();
    Register<UIAlphaGroup>();
    Register<GraphicOutline>();
    Register<UIEffectMask>();
    Register<MaskStencil>();
    Register<MaskImage>();
    Register<FocusMask>();
    Register<MaterialKeeper>();
    // The "UiEffect" module.
    Register<UiEffect::GradientColor>();
    Register<UiEffect::GradientAlpha>();
    Register<UiEffect::BlendColor>();
}

}  // namespace widgets::effects
