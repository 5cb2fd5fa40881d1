#include "tests/support/widgets/scroll_list.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "host/widgets/input/input.h"
#include "host/widgets/scroll/scroll.h"
#include "platform/bundle/template.h"
#include "platform/core/application.h"
#include "platform/ui/ui.h"

namespace Corvix::test {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

namespace {

// The list and its content. Horizontal content grows right from the list's centre and vertical content
// down from it, with items centred on their anchored positions, so the content's position is minus the
// current item's anchored position.
std::string ListTemplate(const ListOptions& o) {
    const Vector2 contentPivot = o.horizontal ? Vector2(0, 0.5f) : Vector2(0.5f, 1);
    const Vector2 contentSize = o.horizontal ? Vector2(0, o.size.y) : Vector2(o.size.x, 0);
    return R"({"version": 1, "root": {"name": ")" + o.name + R"(", "components": [
        {"class": "UI.UiElement", "id": "listRect", "fields": {"sizeDelta": )" +
           TemplateVector(o.size) + R"(, "anchoredPosition": )" + TemplateVector(o.at) + R"(}},
        {"class": "UI.Image"},
        {"class": "WrapScroll", "fields": {"content": {"component": "contentRect"},
           "viewport": {"component": "listRect"}, "scrollType": ")" +
           (o.horizontal ? "Horizontal" : "Vertical") + R"(", "enableWrap": )" + (o.wrap ? "true" : "false") +
           R"(}}],
      "children": [{"name": "Content", "components": [
        {"class": "UI.UiElement", "id": "contentRect", "fields": {"pivot": )" +
           TemplateVector(contentPivot) + R"(, "sizeDelta": )" + TemplateVector(contentSize) + R"(}}]}]}})";
}

std::string ItemTemplate(const ListOptions& o, const std::string& name) {
    const Vector2 anchor = o.horizontal ? Vector2(0, 0.5f) : Vector2(0.5f, 1);
    return R"({"version": 1, "root": {"name": ")" + name + R"(", "components": [
        {"class": "UI.UiElement", "fields": {"anchorMin": )" +
           TemplateVector(anchor) + R"(, "anchorMax": )" + TemplateVector(anchor) + R"(, "sizeDelta": )" +
           TemplateVector(o.size) + R"(}},
        {"class": "UI.Image"})" +
           (o.clickItems ? R"(, {"class": "ClickPointer"})" : "") + "]}}";
}

std::string Names(const WrapScroll& list, bool activeOnly) {
    std::string out;
    for (const auto& item : list.m_listElts) {
        const UiElement* e = item.Get();
        if (!e || (activeOnly && !e->Owner()->IsActiveSelf())) continue;
        out += (out.empty() ? "" : ",") + e->Owner()->Name();
    }
    return out;
}

}  // namespace

SceneObject* BuildTemplate(const std::string& document, std::string_view name, SceneObject* parent) {
    std::string error;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
    auto tree = platform::bundle::ParseTemplateTree(bytes, error);
    EXPECT_TRUE(tree) << error;
    if (!tree) return nullptr;
    SceneObject* made = platform::bundle::Instantiate(*tree, name, {}, parent, &error);
    EXPECT_NE(made, nullptr) << error;
    return made;
}

std::string TemplateVector(Vector2 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + "]";
}

SceneObject* MakeWidgetCanvas() {
    platform::ui::RegisterClasses();
    widgets::scroll::RegisterClasses();
    widgets::input::RegisterClasses();
    SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<platform::ui::Canvas>();
    platform::ui::EnsureElement(canvas);
    return canvas;
}

SceneObject* MakeListItem(SceneObject* canvas, const ListOptions& options, const std::string& name) {
    return BuildTemplate(ItemTemplate(options, name), "Item", canvas);
}

WrapScroll* MakeList(SceneObject* canvas, const ListOptions& options) {
    SceneObject* root = BuildTemplate(ListTemplate(options), "List", canvas);
    if (!root) return nullptr;
    auto* list = root->GetComponent<WrapScroll>();
    for (int i = 0; i < options.items; ++i) {
        SceneObject* item = MakeListItem(canvas, options, "item" + std::to_string(i));
        if (options.clickItems) item->GetComponent<ClickPointer>()->SetWrapScroll(list);
        list->AddListItem(item->GetComponent<UiElement>());
    }
    list->ArrangeItems();
    return list;
}

WrapScroll* ScrollListTest::MakeList(const ListOptions& options) {
    WrapScroll* list = Corvix::test::MakeList(canvas, options);
    if (!list) return nullptr;
    engine.Frames(1);
    list->ScrollToIndex(0, true);
    return list;
}

Vector2 ListCentre(const WrapScroll& list) {
    const platform::Vector3 p = list.Owner()->GetComponent<UiElement>()->WorldPosition();
    return {p.x, p.y};
}

std::string ItemOrder(const WrapScroll& list) {
    return Names(list, false);
}

std::string ShownItems(const WrapScroll& list) {
    return Names(list, true);
}

float ContentAlong(const WrapScroll& list) {
    const platform::Vector3 p = list.content->LocalPosition();
    return list.scrollType == WrapScroll::WrapScrollType::Horizontal ? p.x : p.y;
}

double ScrollListTest::SettleSeconds(const WrapScroll& list, double step, int limit) {
    int frames = 0;
    while (list.m_bScrollTweening && frames < limit) {
        engine.Frames(1, step);
        ++frames;
    }
    // A tween made between frames only starts in the first of them.
    return list.m_bScrollTweening ? -1 : (frames - 1) * step;
}

}  // namespace Corvix::test
