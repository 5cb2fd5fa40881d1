/*
 * Gathers unscaled frame times and, when enough have passed, writes the rate of one frame to the
 * text element that OnStart found beside it.
 */
#include "host/diag/fps_watcher.h"

#include <cstdio>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"

std::string FPSWatcher::Format(double framesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%05.2f", framesPerSecond);
    return text;
}

void FPSWatcher::OnStart() {
    m_Text = Owner()->GetComponent<platform::ui::Text>();
}

void FPSWatcher::OnUpdate() {
    // The unscaled step: the read-out is about real frames, whatever the game's time scale.
    const double frame = platform::Time::UnscaledDeltaTime();
    // The rate comes from this frame alone, not an average: a step of 0.02 s shows "50.00".
    if (m_Accum > kInterval && frame > 0) {
        if (platform::ui::Text* text = m_Text.Get()) text->SetText(Format(1.0 / frame));
        m_Accum = 0;
    }
    m_Accum += frame;
}

void FPSWatcher::Describe(platform::reflect::ClassBuilder<FPSWatcher>& c) {
    c.Name("FPSWatcher");
}
