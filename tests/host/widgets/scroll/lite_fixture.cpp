/*
 * Builds the scroll views, item templates and sliders for tests of LiteScroll and records calls
 * made to script functions. Build and MakeTemplate compose a JSON template and have BuildTemplate
 * create the objects, while AddSlider puts its components together directly. Functions made by
 * Note append to a shared journal, which Notes reads back as one string. SetUp has to come first,
 * since it creates the canvas that the objects are placed under.
 */
#include "tests/host/widgets/scroll/lite_fixture.h"

#include <sstream>

#include "platform/reflect/cloner.h"
#include "platform/ui/ui.h"
#include "tests/support/widgets/scroll_list.h"

namespace litetest {

using Corvix::test::TemplateVector;
using platform::SceneObject;
using platform::Vector2;
using platform::reflect::Value;
using platform::ui::UiElement;

namespace {

// Formats one argument for the journal. Doubles go through a stream because std::to_string would
// turn 0.5 into "0.500000". Objects appear by name, and a value of another kind as "?".
std::string Text(const Value& v) {
    if (const auto* i = v.As<std::int64_t>()) return std::to_string(*i);
    if (const auto* d = v.As<double>()) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    if (const auto* s = v.As<std::string>()) return *s;
    if (platform::Object* o = v.AsObject()) return o->Name();
    return v.IsNil() ? "nil" : "?";
}

}  // namespace

void LiteScrollTest::SetUp() {
    platform::reflect::InstallComponentCloner();
    canvas = Corvix::test::MakeWidgetCanvas();
}

SceneObject* LiteScrollTest::Build(const ViewOptions& o) {
    // Vertical content hangs from the top edge and stretches across the width, so a sizeDelta x of
    // 0 means the full width. Horizontal content starts at the left edge and stretches over the
    // height in the same way.
    const Vector2 contentMin = o.vertical ? Vector2(0, 1) : Vector2(0, 0);
    const Vector2 contentMax = o.vertical ? Vector2(1, 1) : Vector2(0, 1);
    const Vector2 contentPivot = o.vertical ? Vector2(0.5f, 1) : Vector2(0, 0.5f);
    const Vector2 contentSize = o.vertical ? Vector2(0, o.contentLength) : Vector2(o.contentLength, 0);
    // The ids viewRect and contentRect tie the viewport and content fields to elements of this
    // same document. The text in o.fields is inserted as it is, so it must be valid JSON members
    // without outer braces or a leading comma.
    const std::string document =
        R"({"version": 1, "root": {"name": ")" + o.name + R"(", "components": [
        {"class": "UI.UiElement", "id": "viewRect", "fields": {"sizeDelta": )" +
        TemplateVector(o.viewport) + R"(, "anchoredPosition": )" + TemplateVector(o.at) +
        R"(}},
        {"class": "UI.Image"},
        {"class": ")" +
        o.cls + R"(", "fields": {"viewport": {"component": "viewRect"},
           "content": {"component": "contentRect"}, "vertical": )" +
        (o.vertical ? "true" : "false") + (o.fields.empty() ? "" : ", " + o.fields) +
        R"(}}],
      "children": [{"name": "Content", "components": [
        {"class": "UI.UiElement", "id": "contentRect", "fields": {"anchorMin": )" +
        TemplateVector(contentMin) + R"(, "anchorMax": )" + TemplateVector(contentMax) + R"(, "pivot": )" +
        TemplateVector(contentPivot) + R"(, "sizeDelta": )" + TemplateVector(contentSize) + "}}]}]}}";
    return Corvix::test::BuildTemplate(document, o.cls, o.parent ? o.parent : canvas);
}

SceneObject* LiteScrollTest::MakeTemplate(const std::string& name, Vector2 size, bool vertical) {
    // Anchors and pivot share one point on the edge where content begins, so an item at anchored
    // position 0 lies flush with that edge.
    const Vector2 corner = vertical ? Vector2(0.5f, 1) : Vector2(0, 0.5f);
    const std::string document = R"({"version": 1, "root": {"name": ")" + name + R"(", "components": [
        {"class": "UI.UiElement", "fields": {"anchorMin": )" +
                                 TemplateVector(corner) + R"(, "anchorMax": )" + TemplateVector(corner) +
                                 R"(, "pivot": )" + TemplateVector(corner) + R"(, "sizeDelta": )" +
                                 TemplateVector(size) + R"(}},
        {"class": "UI.Image"}, {"class": "RecurWrapScrollItem"}]}})";
    SceneObject* made = Corvix::test::BuildTemplate(document, name, canvas);
    // Switched off so that the template itself does not show on the canvas; a null from
    // BuildTemplate is passed on to the caller.
    if (made) made->SetActive(false);
    return made;
}

LiteScrollSlider* LiteScrollTest::AddSlider(LiteScroll& view, Vector2 track) {
    SceneObject* bar = SceneObject::Create("Bar", canvas);
    UiElement* trackElement = platform::ui::EnsureElement(bar);
    trackElement->SetSizeDelta(track);
    SceneObject* thumb = SceneObject::Create("Thumb", bar);
    platform::ui::EnsureElement(thumb);
    thumb->AddComponent<platform::ui::Image>();
    auto* slider = bar->AddComponent<LiteScrollSlider>();
    slider->slidingArea = trackElement;
    slider->slidingBar = thumb->GetComponent<UiElement>();
    // The view gets the slider last, once its track and thumb are both set.
    view.sliderBar = slider;
    return slider;
}

// Returns a script function that journals each call and gives back nil. Named "show" and called
// with 3 and "a" it adds "show(3,a)"; without arguments it adds just "show". It writes to this
// fixture's journal, so it must not be called after the fixture is gone.
platform::lua::Function LiteScrollTest::Note(std::string name) {
    return platform::lua::Function(platform::reflect::Callable::Of(
        [this, name = std::move(name), keep = token](std::span<const Value> args) {
            std::string entry = name;
            if (!args.empty()) {
                entry += "(";
                for (std::size_t i = 0; i < args.size(); ++i) entry += (i ? "," : "") + Text(args[i]);
                entry += ")";
            }
            journal.push_back(entry);
            return platform::reflect::Result<Value>(Value());
        }));
}

// Joins the matching entries with commas in the order of the calls. The match is on the start of
// the entry, so "show" also finds "showAll(1)".
std::string LiteScrollTest::Notes(const std::string& prefix) const {
    std::string out;
    for (const std::string& entry : journal)
        if (entry.starts_with(prefix)) out += (out.empty() ? "" : ",") + entry;
    return out;
}

// This is the position of the pivot, and so the centre only while the pivot is in the middle.
Vector2 LiteScrollTest::Centre(const LiteScroll& view) {
    const platform::Vector3 p = view.Owner()->GetComponent<UiElement>()->WorldPosition();
    return {p.x, p.y};
}

// The distance scrolled, positive on both axes: vertical content moves up as it scrolls,
// horizontal content moves left, so an x of -120 gives 120.
float LiteScrollTest::Along(const LiteScroll& view) {
    const Vector2 p = view.content->AnchoredPosition();
    return view.vertical ? p.y : -p.x;
}

}  // namespace litetest
