/*
 * Walks the elements with one running sum, which is each live element's offset and finally the
 * content's length.
 */
#include "host/widgets/scroll/end_to_end.h"

namespace widgets::scroll {

void LayEndToEnd(std::span<const platform::Handle<platform::ui::UiElement>> elements,
                 platform::ui::UiElement* content, bool horizontal) {
    const int axis = horizontal ? 0 : 1;
    float sum = 0;
    for (const auto& element : elements) {
        platform::ui::UiElement* e = element.Get();
        if (!e) continue;
        // Vertical offsets are negated because y grows upwards: heights 50 and 30 are placed at 0
        // and -50, and the length becomes 80.
        e->SetAnchoredPosition(horizontal ? platform::Vector2(sum, 0) : platform::Vector2(0, -sum));
        sum += e->Size()[axis];
    }
    if (content)
        content->SetSizeWithCurrentAnchors(
            horizontal ? platform::ui::Axis::Horizontal : platform::ui::Axis::Vertical, sum);
}

}  // namespace widgets::scroll
