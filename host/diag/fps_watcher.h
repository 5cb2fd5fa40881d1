#pragma once
// FPSWatcher: a frame-rate read-out on a UI text element. A few times a second it shows the current
// frames per second as "00.00" (at least two integer digits, two decimals).

#include <string>

#include "platform/core/component.h"
#include "platform/reflect/fwd.h"

namespace platform::ui {
class Text;
}

class FPSWatcher : public platform::Component {
public:
    // Seconds between two read-outs.
    static constexpr double kInterval = 0.15;

    // The read-out of a frame rate: "07.50", "60.00", "120.00".
    static std::string Format(double framesPerSecond);

    static void Describe(platform::reflect::ClassBuilder<FPSWatcher>& c);

protected:
    // Takes the text element of its object.
    void OnStart() override;
    // Once more than kInterval seconds have gathered, shows the rate of this frame and starts gathering
    // again. Frames without a duration show nothing.
    void OnUpdate() override;

private:
    platform::Handle<platform::ui::Text> m_Text;
    double m_Accum = 0;
};
