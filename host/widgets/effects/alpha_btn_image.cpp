/*
 * Lets a Lua function decide which points of an image can be hit. Scripts set the function with
 * SetCheckFunc; IsRaycastLocationValid turns a screen point into a sprite pixel and asks it.
 * SetAlphaData separately converts a Lua table into CFGAlpha, using IntegerOf for keys and
 * elements and Shown to word its failures.
 */
#include "host/widgets/effects/alpha_btn_image.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "host/diag/log_writer.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"

using platform::reflect::Value;

namespace {

// A number (rounded to the nearest) or a string spelling an integer, within int's range.
std::optional<int> IntegerOf(const Value& v) {
    double d;
    if (const auto* i = v.As<std::int64_t>()) {
        d = double(*i);
    } else if (const auto* n = v.As<double>()) {
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        d = std::round(*n);
    } else if (const auto* s = v.As<std::string>()) {
        int parsed = 0;
        const auto [end, error] = std::from_chars(s->data(), s->data() + s->size(), parsed);
        // The string must be used up entirely, so "12" passes while "12.0", " 12" and "+12" do
        // not.
        if (error != std::errc() || end != s->data() + s->size()) return std::nullopt;
        return parsed;
    } else {
        return std::nullopt;
    }
    // Written as a negated range test so that NaN, which fails both comparisons, is refused before
    // the cast, where it would be undefined behaviour.
    if (!(d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max())))
        return std::nullopt;
    return int(d);
}

// The value for a failure text: strings quoted, numbers as they are, anything else by its kind.
std::string Shown(const Value& v) {
    if (const auto* s = v.As<std::string>()) return "\"" + *s + "\"";
    if (const auto* i = v.As<std::int64_t>()) return std::to_string(*i);
    if (const auto* n = v.As<double>()) return std::to_string(*n);
    return "a " + platform::reflect::Describe(v);
}

}  // namespace

void AlphaBtnImage::SetAlphaData(platform::lua::Table t) {
    if (!t) return;
    // The old data is gone from here on; a failure below keeps the entries added before it and
    // does not bring the old ones back.
    CFGAlpha.clear();
    const auto fail = [](const std::string& why) {
        Corvix::LogWriter::LuaPrint(std::string(kAlphaDataFailure) + why);
    };
    for (const auto& [key, value] : t.Entries()) {
        const std::optional<int> k = IntegerOf(key);
        // The key is checked before the value, so a bad key stops the filling even if its value
        // would have been skipped.
        if (!k) return fail("the key " + Shown(key) + " is not an integer");
        const auto* list = value.As<Value::List>();
        // An empty list has even length and is stored as an empty vector.
        if (!list || list->size() % 2 != 0) continue;
        std::vector<int> items;
        items.reserve(list->size());
        for (const Value& item : *list) {
            const std::optional<int> n = IntegerOf(item);
            if (!n)
                return fail("an element of " + std::to_string(*k) + " is " + Shown(item) +
                            ", not an integer");
            items.push_back(*n);
        }
        // Only stored entries count as duplicates; a skipped value leaves its key free.
        if (!CFGAlpha.emplace(*k, std::move(items)).second)
            return fail("the key " + std::to_string(*k) + " is given twice");
    }
}

void AlphaBtnImage::SetCheckFunc(platform::lua::Function func) {
    checkFunc = std::move(func);
}

bool AlphaBtnImage::IsRaycastLocationValid(platform::Vector2 screen,
                                           const platform::ui::Camera* camera) const {
    const platform::ui::UiElement* element = Element();
    const platform::ui::Sprite* sprite = GetSprite().Get();
    if (!checkFunc || !element || !sprite) return false;
    platform::Vector2 local;
    if (!platform::ui::RectangleContainsScreenPoint(element, screen, camera) ||
        !platform::ui::ScreenPointToLocalPointInRectangle(element, screen, camera, local))
        return false;
    const platform::Rect rect = GetPixelAdjustedRect();
    // Guards the divisions below against a zero, negative or NaN size.
    if (!(rect.width > 0 && rect.height > 0)) return false;
    // From the lower-left corner rather than the pivot.
    local.x += element->Pivot().x * rect.width;
    // With pivot 0.5 and a height of 200, a local y of -50 becomes 50; in a sprite 100 pixels high
    // that is row 50 * 100 / 200 = 25.
    local.y += element->Pivot().y * rect.height;
    const int x = int(std::floor(local.x * sprite->rect.width / rect.width));
    const int y = int(std::floor(local.y * sprite->rect.height / rect.height));
    const platform::lua::CallResult r = checkFunc.Call(x, y);
    // A failing check is logged and counts as a miss, so the error does not reach the raycast.
    if (!r) {
        platform::LogError("AlphaBtnImage '" + Owner()->Name() + "' check: " + r.Failure().Text());
        return false;
    }
    const Value answer = r.First();
    const bool* hit = answer.As<bool>();
    // Only a boolean true hits; an answer of another type, such as a number, is a miss.
    return hit && *hit;
}

void AlphaBtnImage::OnDestroy() {
    // Lets go of the Lua function at destruction instead of waiting for the member's destructor.
    checkFunc.Release();
}

void AlphaBtnImage::Describe(platform::reflect::ClassBuilder<AlphaBtnImage>& c) {
    c.Name("AlphaBtnImage")
        .Base<platform::ui::Image>()
        .Method("SetAlphaData", &AlphaBtnImage::SetAlphaData)
        .Method("SetCheckFunc", &AlphaBtnImage::SetCheckFunc)
        .Method("IsRaycastLocationValid", &AlphaBtnImage::IsRaycastLocationValid);
}
