#pragma once
// Templates: scene-object trees stored in bundles, kept as a flat description until instantiated.
//
// Document: {"version": 1, "root": <node>}. A node: {"name", "id"?, "active"?, "layer"?, "tag"?, "rect"?,
// "components"?: [{"class", "id"?, "enabled"?, "fields"?: {<field>: <value>}}], "children"?: [<node>]}.
// "rect" holds the UI element values "anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition"
// (two numbers each). A value is a JSON number, boolean, string (also enum names) or list (also vectors and
// colours: the field's type decides), or one of {"object": <node id>}, {"component": <component id>},
// {"asset": <name>, "type": <asset type>, "bundle"?: <bundle file name>}. Ids are unique in a document.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/bundle/assets.h"
#include "platform/bundle/bundle.h"
#include "platform/reflect/value.h"

namespace platform {
class SceneObject;
}

namespace platform::bundle {

struct ObjectRef {
    int node = 0;  // index into TemplateTree::nodes
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};
struct ComponentRef {
    int node = 0;
    int component = 0;  // index into that node's components
    friend bool operator==(const ComponentRef&, const ComponentRef&) = default;
};
// An asset by name and type; an empty bundle means the template's own bundle.
struct AssetRef {
    std::string bundle;
    std::string name;
    AssetType type = AssetType::TextAsset;
    friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

struct TemplateValue {
    using List = std::vector<TemplateValue>;
    std::variant<std::monostate, bool, double, std::string, List, ObjectRef, ComponentRef, AssetRef> value;
    friend bool operator==(const TemplateValue&, const TemplateValue&) = default;
};

struct TemplateComponent {
    std::string className;
    bool enabled = true;
    std::vector<std::pair<std::string, TemplateValue>> fields;  // in document order
};

struct TemplateRect {
    std::array<float, 2> anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f}, sizeDelta{100, 100},
        anchoredPosition{0, 0};
};

struct TemplateNode {
    std::string name;
    bool active = true;
    std::string layer = "Default";
    std::string tag = "Untagged";
    std::optional<TemplateRect> rect;
    std::vector<TemplateComponent> components;
    int parent = -1;  // -1 for the root
    std::vector<int> children;
};

// Nodes in depth-first order; nodes[0] is the root.
struct TemplateTree {
    std::vector<TemplateNode> nodes;
};

// Parses a template document. Nothing, and the reason in error, when it does not parse, nests too deep,
// repeats an id or refers to an id it does not hold.
std::optional<TemplateTree> ParseTemplateTree(std::span<const std::uint8_t> document, std::string& error);

class Template final : public Asset {
public:
    Template(std::string name, TemplateTree tree, Handle<AssetBundle> bundle = {})
        : Asset(AssetType::Template, std::move(name)), tree_(std::move(tree)), bundle_(std::move(bundle)) {}
    const TemplateTree& Tree() const { return tree_; }
    // The bundle it was loaded from; asset references without a bundle name resolve there.
    Handle<AssetBundle> Bundle() const { return bundle_; }

private:
    TemplateTree tree_;
    Handle<AssetBundle> bundle_;
};

// What the references of a value stand for while it is converted; an unset function resolves to nothing.
struct TemplateReferences {
    std::function<Handle<Object>(ObjectRef)> object;
    std::function<Handle<Object>(ComponentRef)> component;
    std::function<Handle<Object>(const AssetRef&)> asset;
};

// A template value as a reflection value: null is nil; integral numbers (within 64 bits) are integers, so
// integer and enum fields take them, other numbers stay numbers; strings, booleans and lists (item by item)
// keep their kind; references become object values through `references` (empty when unresolved).
reflect::Value ToReflectValue(const TemplateValue& value, const TemplateReferences& references = {});

// Builds a scene-object tree from `tree` under `parent` (nullptr: a root of the scene). Components are
// created by class full name through the reflection registry and their fields written from the values;
// object and component references point into the new tree; asset references load from `bundle` (no
// bundle name) or from the open bundle of that file name, and a missing asset is an empty reference with
// a warning line. A node's "rect" gives its object a UI element (when it has none) with those values,
// before the node's components are added. Hooks run only once the whole tree and every field is set, as for a
// clone; a root marked inactive stays inactive. Returns the root, or nullptr and nothing left in the scene,
// with one error line (also in *error) naming the template, the object path, the class and the field, when a
// class or field is unknown, a value does not convert (an asset of the wrong class names both classes),
// a layer is unknown or no engine runs.
SceneObject* Instantiate(const TemplateTree& tree, std::string_view templateName, Handle<AssetBundle> bundle,
                         SceneObject* parent, std::string* error = nullptr);
// Same, for a template asset (its name and bundle).
SceneObject* Instantiate(const Template& asset, SceneObject* parent, std::string* error = nullptr);

namespace detail {
std::unique_ptr<Template> ParseTemplate(std::span<const std::uint8_t> document, std::string name,
                                        Handle<AssetBundle> bundle, std::string& error);
}

}  // namespace platform::bundle
