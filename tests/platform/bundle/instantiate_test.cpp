/*
 * Turns JSON scene templates into live object trees and checks the result: field values, links
 * between nodes, the order of hooks, and what a refused template leaves behind. Two component
 * classes point at each other and write each hook they run to one shared journal, so the tests can
 * compare its lines with the expected order. The fixture writes two bundle files, opens both and
 * makes a parent object before each of its tests. Because the journal outlives a test, it has to
 * be emptied before the instantiation under examination. The last test needs no engine and checks
 * how template values become reflection values.
 */
#include <gtest/gtest.h>

#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/template.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace platform::bundle {
namespace {

// The gap between the values matters: the number 2 in a template must reach Right by its value,
// since Right's position in the list is 1.
enum class Side { Left = 0, Right = 2 };

// What the hooks saw, in the order they ran.
std::vector<std::string>& Journal() {
    // One list for the whole process, built on first use. Lines from one test would show up in the
    // next, so SetUp and the loop over failure cases both clear it.
    static std::vector<std::string> lines;
    return lines;
}

class Door;

class Hinge : public Component {
public:
    static void Describe(reflect::ClassBuilder<Hinge>& c);

    // The starting number, flag, text and enum values differ from those in kDoorTemplate, so a
    // field that was skipped fails its check instead of passing by chance.
    int count = 0;
    float speed = 0;
    bool open = false;
    std::string label;
    Side side = Side::Left;
    Side other = Side::Left;
    Vector3 offset;
    Color tint;
    std::vector<std::string> tags;
    // The links come in two forms, a handle to an object and a raw pointer to a component, so both
    // ways of storing a reference get filled.
    Handle<SceneObject> target;
    Door* door = nullptr;
    Handle<TextAsset> motto;
    Handle<Font> face;
    // Empty before and after instantiation, because its asset is in neither bundle. The logged
    // warning is what shows that the field was processed.
    Handle<TextAsset> missing;

protected:
    // Defined after Door, because its body reads Door's members and Door is still an incomplete
    // type here.
    void OnCreate() override;
    void OnEnable() override { Journal().push_back("Hinge.enable"); }
    void OnDestroy() override { Journal().push_back("Hinge.destroy"); }
};

class Door : public Component {
public:
    static void Describe(reflect::ClassBuilder<Door>& c) {
        c.Name("Test.Door").Field("width", &Door::width).Field("hinge", &Door::hinge);
    }

    int width = 0;
    Hinge* hinge = nullptr;

protected:
    void OnCreate() override {
        // Every field of the tree is set before any hook: the hinge already knows its door.
        const bool ready = hinge && hinge->count == 7 && hinge->door;
        // The width tells the doors apart in the journal: 3 sits on the root, 1 on the knob and 9
        // on the hidden child. A door with no fields set logs "Door0.create early".
        Journal().push_back("Door" + std::to_string(width) + ".create" + (ready ? " ready" : " early"));
    }
    void OnEnable() override { Journal().push_back("Door" + std::to_string(width) + ".enable"); }
    void OnDestroy() override { Journal().push_back("Door.destroy"); }
};

// The names given here are the ones templates use: "class" matches the class name, the keys under
// "fields" match the field names, and the enum table turns "Right" into Side::Right. "Up" is not
// in that table, which one failure case relies on.
void Hinge::Describe(reflect::ClassBuilder<Hinge>& c) {
    c.Name("Test.Hinge")
        .Enum<Side>("Side", {{"Left", Side::Left}, {"Right", Side::Right}})
        .Field("count", &Hinge::count)
        .Field("speed", &Hinge::speed)
        .Field("open", &Hinge::open)
        .Field("label", &Hinge::label)
        .Field("side", &Hinge::side)
        .Field("other", &Hinge::other)
        .Field("offset", &Hinge::offset)
        .Field("tint", &Hinge::tint)
        .Field("tags", &Hinge::tags)
        .Field("target", &Hinge::target)
        .Field("door", &Hinge::door)
        .Field("motto", &Hinge::motto)
        .Field("face", &Hinge::face)
        .Field("missing", &Hinge::missing);
}

void Hinge::OnCreate() {
    // The door stands after the hinge in the component list and the knob is a child node, yet this
    // first hook expects width 3 and the knob's link back to this hinge. Creating and filling
    // nodes one at a time, with hooks in between, would log "early". The null checks come first so
    // that an unset link gives "early" and not a crash.
    const bool ready = door && door->hinge == this && door->width == 3 && target &&
                       target->GetComponent<Door>() && target->GetComponent<Door>()->hinge == this;
    Journal().push_back(std::string("Hinge.create") + (ready ? " ready" : " early"));
}

// Copies the characters without a terminating zero, so the asset's size is the text's length.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The hinge refers to "knob" and "door" before either id appears, so references must be resolved
// with the whole tree known. "motto" names its bundle while "face" names none and comes from the
// template's own. The tint gives three numbers and leaves alpha to its default.
constexpr std::string_view kDoorTemplate = R"({"version": 1, "root": {
  "name": "Door", "id": "root", "layer": "UI", "tag": "Respawn",
  "rect": {"sizeDelta": [40, 80]},
  "components": [
    {"class": "Test.Hinge", "id": "hinge", "fields": {
      "count": 7, "speed": 2.5, "open": true, "label": "oak", "side": "Right", "other": 2,
      "offset": [1, 2, 3], "tint": [1, 0.5, 0], "tags": ["a", "b"],
      "target": {"object": "knob"}, "door": {"component": "door"},
      "motto": {"asset": "motto", "type": "text", "bundle": "common.qab"},
      "face": {"asset": "face", "type": "font"},
      "missing": {"asset": "nothing", "type": "text", "bundle": "common.qab"}}},
    {"class": "Test.Door", "id": "door", "enabled": false, "fields": {"width": 3, "hinge": {"component": "hinge"}}}],
  "children": [
    {"name": "Knob", "id": "knob", "components": [
      {"class": "Test.Door", "fields": {"width": 1, "hinge": {"component": "hinge"}}}]},
    {"name": "Hidden", "active": false, "components": [{"class": "Test.Door", "fields": {"width": 9}}]}]}})";

class TemplateInstance : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        ui::RegisterClasses();
        reflect::Register<Hinge>();
        reflect::Register<Door>();
        Journal().clear();
        BundleWriter common;
        common.Add("motto", AssetType::TextAsset, Bytes("steady"));
        BundleWriter doors;
        doors.Add("Door", AssetType::Template, Bytes(kDoorTemplate));
        doors.Add("face", AssetType::Font, Bytes("font-bytes"));
        std::string error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a bundle that was not written or opened.
        ASSERT_TRUE(common.Write(dir.Path() / "common.qab", error)) << error;
        ASSERT_TRUE(doors.Write(dir.Path() / "doors.qab", error)) << error;
        commonBundle = AssetBundle::OpenFromFile(dir.Path() / "common.qab");
        doorsBundle = AssetBundle::OpenFromFile(dir.Path() / "doors.qab");
        ASSERT_TRUE(commonBundle && doorsBundle);
        // A parent without children of its own, so a child count of 0 after a failed instantiation
        // proves that nothing was attached.
        scene = SceneObject::Create("Scene");
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The set of open bundles is shared by the process, so they are closed here before the
        // next SetUp opens files with the same names.
        AssetBundle::UnloadAllAssetBundles(true);
    }

    Corvix::test::TempDir dir;
    Handle<AssetBundle> commonBundle, doorsBundle;
    SceneObject* scene = nullptr;
};

TEST_F(TemplateInstance, BuildsTheTreeWithEveryFieldBeforeAnyHook) {
    auto tpl = doorsBundle->Load<Template>("Door", AssetType::Template);
    ASSERT_TRUE(tpl);
    std::string error;
    SceneObject* door = Instantiate(*tpl, scene, &error);
    ASSERT_NE(door, nullptr) << error;

    // Components run in list order, each created and then enabled, and the root's come before the
    // child's. Door3 has no enable line because it is disabled, and no Door9 line may appear.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Hinge.create ready", "Hinge.enable", "Door3.create ready",
                                                   "Door1.create ready", "Door1.enable"}))
        << "the disabled component is created but not enabled; the inactive child runs no hook";
    // The rect gives the node a UI element before its components; nodes without one get none.
    const auto components = door->ComponentsSnapshot();
    // Fatal, because the next line indexes the first element.
    ASSERT_FALSE(components.empty());
    auto* element = dynamic_cast<ui::UiElement*>(components[0]);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->SizeDelta(), Vector2(40, 80));
    EXPECT_EQ(element->AnchorMin(), Vector2(0.5f, 0.5f)) << "values the rect leaves out keep their defaults";
    EXPECT_EQ(door->Parent(), scene);
    EXPECT_EQ(door->Name(), "Door");
    EXPECT_EQ(door->Layer(), kUiLayer);
    EXPECT_EQ(door->Tag(), "Respawn");
    ASSERT_EQ(door->ChildCount(), 2);
    SceneObject* knob = door->FindChild("Knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetComponent<ui::UiElement>(), nullptr);
    EXPECT_FALSE(door->FindChild("Hidden")->IsActiveSelf());

    auto* hinge = door->GetComponent<Hinge>();
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->count, 7);
    EXPECT_FLOAT_EQ(hinge->speed, 2.5f);
    EXPECT_TRUE(hinge->open);
    EXPECT_EQ(hinge->label, "oak");
    EXPECT_EQ(hinge->side, Side::Right) << "enum by name";
    EXPECT_EQ(hinge->other, Side::Right) << "enum by number";
    EXPECT_EQ(hinge->offset, Vector3(1, 2, 3));
    // The template lists 1, 0.5 and 0; the fourth component, alpha, becomes 1.
    EXPECT_EQ(hinge->tint, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(hinge->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(hinge->target.Get(), knob);
    auto doors = door->GetComponents<Door>();
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(hinge->door, doors[0]);
    EXPECT_FALSE(doors[0]->IsEnabled());
    EXPECT_EQ(doors[0]->hinge, hinge);
    EXPECT_EQ(knob->GetComponent<Door>()->hinge, hinge);
    // The field was filled during Instantiate and this asks the bundle again, so equality needs
    // both requests to give the same asset.
    EXPECT_EQ(Handle<Object>(hinge->motto), commonBundle->LoadAsset("motto", AssetType::TextAsset))
        << "an asset of another open bundle";
    EXPECT_EQ(Handle<Object>(hinge->face), doorsBundle->LoadAsset("face", AssetType::Font))
        << "of its own bundle";
    EXPECT_FALSE(hinge->missing);
    // Counted before the second instance is made, so the single warning belongs to the first one.
    EXPECT_EQ(log.Count(LogType::Warning, "\"nothing\""), 1) << "a missing asset is an empty reference";

    // A second instance is a deep copy: its references point into itself.
    SceneObject* again = Instantiate(*tpl, nullptr, &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->Parent(), nullptr);
    auto* hinge2 = again->GetComponent<Hinge>();
    EXPECT_NE(hinge2, hinge);
    // Compared with the new tree's own knob: a link copied from the first instance would still
    // point at the first knob.
    EXPECT_EQ(hinge2->target.Get(), again->FindChild("Knob"));
    EXPECT_EQ(hinge2->door, again->GetComponent<Door>());
}

TEST_F(TemplateInstance, InactiveRootStaysInactiveAndRunsNoHook) {
    std::string error;
    auto tree = ParseTemplateTree(
        Bytes(
            R"({"version": 1, "root": {"name": "Shut", "active": false, "components": [{"class": "Test.Door"}]}})"),
        error);
    ASSERT_TRUE(tree) << error;
    // This tree uses no assets, so it is instantiated straight from parsed JSON with an empty
    // bundle handle.
    SceneObject* shut = Instantiate(*tree, "Shut", {}, scene, &error);
    ASSERT_NE(shut, nullptr) << error;
    EXPECT_FALSE(shut->IsActiveSelf());
    EXPECT_TRUE(Journal().empty());
    // Activation runs the hooks that were held back. The door has width 0 and no hinge, hence
    // "Door0.create early".
    shut->SetActive(true);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Door0.create early", "Door0.enable"}));
}

TEST_F(TemplateInstance, FailuresNameThePlaceAndLeaveNothingBehind) {
    const struct {
        const char* name;
        // Pasted right after the leaf's name and a comma, so it must be bare members without
        // braces or a leading comma.
        const char* leaf;  // the leaf node's JSON members
        const char* expected;
    } cases[] = {
        {"unknown class", R"("components": [{"class": "Test.Nope"}])",
         R"(object "Root/Leaf", class "Test.Nope": unknown class)"},
        {"class that is not a component", R"("components": [{"class": "Test.NotAComponent"}])",
         "not a component"},
        {"unknown field", R"("components": [{"class": "Test.Door", "fields": {"depth": 1}}])",
         R"(class "Test.Door", field "depth": unknown field)"},
        {"text into a number", R"("components": [{"class": "Test.Door", "fields": {"width": "wide"}}])",
         R"(field "width")"},
        {"fraction into an integer", R"("components": [{"class": "Test.Door", "fields": {"width": 1.5}}])",
         R"(field "width")"},
        {"unknown enum name", R"("components": [{"class": "Test.Hinge", "fields": {"side": "Up"}}])",
         R"(field "side")"},
        {"short vector", R"("components": [{"class": "Test.Hinge", "fields": {"offset": [1]}}])",
         R"(field "offset")"},
        {"list with a wrong item", R"("components": [{"class": "Test.Hinge", "fields": {"tags": ["a", 1]}}])",
         R"(field "tags")"},
        {"reference of the wrong class",
         R"("id": "leaf", "components": [{"class": "Test.Hinge", "fields": {"door": {"object": "leaf"}}}])",
         R"(field "door")"},
        {"asset of the wrong type",
         R"("components": [{"class": "Test.Hinge", "fields": {"motto": {"asset": "face", "type": "font",
            "bundle": "doors.qab"}}}])",
         R"(field "motto": expected TextAsset, got the font "face" (UI.Font))"},
        {"text asset into a sprite",
         R"("components": [{"class": "UI.Image", "fields": {"sprite": {"asset": "motto", "type": "text",
            "bundle": "common.qab"}}}])",
         R"(class "UI.Image", field "sprite": expected UI.Sprite, got the text "motto" (TextAsset))"},
        {"unknown layer", R"("layer": "Clouds")", R"(object "Root/Leaf": unknown layer "Clouds")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        log.Clear();
        // The root carries a valid door of width 4 and the fault sits in its child, so each case
        // fails in a tree whose first node is good.
        const std::string doc =
            std::string(R"({"version": 1, "root": {"name": "Root", "components": [)") +
            R"({"class": "Test.Door", "fields": {"width": 4}}], "children": [{"name": "Leaf", )" + c.leaf +
            "}]}}";
        std::string error;
        auto tree = ParseTemplateTree(Bytes(doc), error);
        // Parsing accepts every case. Classes, fields, layers and asset types are checked by
        // Instantiate, which is where the error must come from.
        ASSERT_TRUE(tree) << error;
        error.clear();
        EXPECT_EQ(Instantiate(*tree, "Broken", doorsBundle, scene, &error), nullptr);
        EXPECT_NE(error.find("Template \"Broken\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The failure is both returned to the caller and logged, exactly once. The log is cleared
        // per case to keep this count exact.
        EXPECT_EQ(log.Count(LogType::Error, "Template \"Broken\""), 1);
        EXPECT_EQ(scene->ChildCount(), 0) << "nothing is left in the scene";
        // Searches by name as well, which would catch a root that was created but never attached
        // to the parent.
        EXPECT_EQ(SceneObject::Find("Root"), nullptr);
        // Destroy hooks write to the same journal, so this also rules out a tree that was started
        // and then torn down.
        EXPECT_TRUE(Journal().empty()) << "no hook ran";
    }

    // Built by hand to get past the parser: node 0 lists node 1 as its child, but node 1 names
    // parent 5 in a tree of two nodes. Instantiate has to reject the links before it follows them.
    TemplateTree unordered;
    unordered.nodes.resize(2);
    unordered.nodes[0].children = {1};
    unordered.nodes[1].parent = 5;
    std::string error;
    EXPECT_EQ(Instantiate(unordered, "Hand-made", {}, scene, &error), nullptr);
    EXPECT_NE(error.find("depth-first"), std::string::npos) << error;
    EXPECT_EQ(scene->ChildCount(), 0);
}

// Registered but not derived from Component, so the lookup by name succeeds and the failure case
// reaches the component check instead of ending at "unknown class".
class NotAComponent : public Object {
public:
    static void Describe(reflect::ClassBuilder<NotAComponent>& c) { c.Name("Test.NotAComponent"); }
};
// Runs during static initialization, before any test starts, so the class is known to the failure
// test that stands above it.
[[maybe_unused]] const reflect::ClassInfo& kNotAComponent = reflect::Register<NotAComponent>();

TEST(TemplateValues, ConvertToReflectionValues) {
    using reflect::Value;
    const struct {
        const char* name;
        TemplateValue value;
        // Whole numbers become 64-bit integers, so 3.0 gives 3, while 2.5 stays a double. 1e19 is
        // whole too, but exceeds the largest signed 64-bit value, about 9.22e18, and stays a
        // double. With no resolvers passed, object and asset references become empty handles.
        Value expected;
    } cases[] = {
        {"null", {}, Value()},
        {"boolean", {true}, Value(true)},
        {"integral number", {3.0}, Value(std::int64_t(3))},
        {"negative integral number", {-7.0}, Value(std::int64_t(-7))},
        {"fraction", {2.5}, Value(2.5)},
        {"beyond 64 bits", {1e19}, Value(1e19)},
        {"text", {std::string("Right")}, Value("Right")},
        {"list",
         {TemplateValue::List{{1.0}, {0.5}, {std::string("x")}}},
         Value(Value::List{Value(std::int64_t(1)), Value(0.5), Value("x")})},
        {"unresolved object", {ObjectRef{0}}, Value(Handle<Object>())},
        {"unresolved asset", {AssetRef{"", "a", AssetType::Font}}, Value(Handle<Object>())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToReflectValue(c.value), c.expected);
    }

    TextAsset text("t", {});
    TemplateReferences references;
    // Resolvers return plain object handles, so a text asset can play the component. It answers to
    // component index 2 alone; a wrong index would give an empty handle and fail the comparison.
    references.component = [&](ComponentRef r) { return Handle<Object>(r.component == 2 ? &text : nullptr); };
    // The converted list is a temporary, and the element taken from it stays valid because the
    // comparison happens within the same full expression.
    EXPECT_EQ(
        ToReflectValue({TemplateValue::List{{ComponentRef{0, 2}}}}, references).As<Value::List>()->at(0),
        Value(&text))
        << "references inside lists resolve too";
}

}  // namespace
}  // namespace platform::bundle
