/*
 * Turns the bytes of a template document into a flat list of nodes, or into an error text and no
 * tree. ParseTemplateTree checks the JSON, version and root, then gives the root to a Parser made
 * for that one run. The Parser walks the nodes twice: the first walk numbers them and records ids,
 * the second fills the list and swaps id references for those numbers. Both walks must therefore
 * visit nodes in the same order. ParseTemplate wraps the finished tree with its name and bundle as
 * an asset.
 */
#include "platform/bundle/template.h"
#include "platform/core/path_safety.h"

#include <map>
#include <nlohmann/json.hpp>

namespace platform::bundle {
namespace {
using Json = nlohmann::json;

constexpr int kTemplateVersion = 1;
// Bounds the recursion. Nodes count from 0 at the root and values from 0 at each field, so depth
// 128 still passes and 129 fails.
constexpr int kMaxDepth = 128;
constexpr std::size_t kMaxNodes = 100000;

class Parser {
public:
    explicit Parser(std::string& error) : error_(error) {}

    std::optional<TemplateTree> Run(const Json& root) {
        // Ids first, so references may point forwards as well as backwards.
        int counter = 0;
        if (!CollectIds(root, 0, counter)) return std::nullopt;
        TemplateTree tree;
        if (!ReadNode(root, -1, tree)) return std::nullopt;
        return tree;
    }

private:
    // Returns false so that a check can fail in one statement. The message replaces any earlier
    // one, so a caller that adds context must build its text from error_ first, as ReadComponent
    // does.
    bool Fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    // Numbers nodes before their children: a root with children A and C, where A holds B, gives
    // root 0, A 1, B 2, C 3. ReadNode has no depth or object test of its own and relies on this
    // walk having passed.
    bool CollectIds(const Json& node, int depth, int& counter) {
        if (depth > kMaxDepth) return Fail("template nests too deep");
        if (!node.is_object()) return Fail("a node is not an object");
        if (std::size_t(counter) >= kMaxNodes) return Fail("template has too many nodes");
        const int index = counter++;
        if (auto id = node.find("id"); id != node.end()) {
            // The type test comes first because get throws on a non-string. emplace refuses a key
            // already present, which is how a duplicate shows. Components have their own map, so a
            // node and a component may share an id.
            if (!id->is_string() || !objects_.emplace(id->get<std::string>(), index).second)
                return Fail("node id is not a unique text");
        }
        if (auto comps = node.find("components"); comps != node.end() && comps->is_array()) {
            for (std::size_t i = 0; i < comps->size(); ++i) {
                const Json& c = (*comps)[i];
                if (!c.is_object()) continue;  // reported by ReadNode
                if (auto id = c.find("id"); id != c.end()) {
                    // The position counts components without an id too, so it matches the slot
                    // ReadNode fills for the same entry.
                    if (!id->is_string() ||
                        !components_.emplace(id->get<std::string>(), ComponentRef{index, int(i)}).second)
                        return Fail("component id is not a unique text");
                }
            }
        }
        if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
            for (const auto& child : *kids)
                if (!CollectIds(child, depth + 1, counter)) return false;
        return true;
    }

    // An absent key succeeds and leaves the default in out; a wrong shape returns false without a
    // message, which the caller supplies.
    static bool Pair(const Json& doc, const char* key, std::array<float, 2>& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
            return false;
        out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
        return true;
    }

    // T is bool or a string. Like Pair, this keeps the default for an absent key and sets no
    // message. An explicit null counts as present, so it fails.
    template <class T>
    bool Optional(const Json& doc, const char* key, T& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return true;
        if constexpr (std::is_same_v<T, bool>) {
            if (!it->is_boolean()) return false;
        } else {
            if (!it->is_string()) return false;
        }
        out = it->get<T>();
        return true;
    }

    // Recursion runs through lists alone, since an object is read as a reference and not as a map.
    // A list that fails part way leaves out unchanged.
    bool ReadValue(const Json& v, TemplateValue& out, int depth) {
        if (depth > kMaxDepth) return Fail("value nests too deep");
        switch (v.type()) {
            case Json::value_t::null:
                out.value = std::monostate{};
                return true;
            case Json::value_t::boolean:
                out.value = v.get<bool>();
                return true;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float:
                out.value = v.get<double>();
                return true;
            case Json::value_t::string:
                out.value = v.get<std::string>();
                return true;
            case Json::value_t::array: {
                TemplateValue::List list(v.size());
                for (std::size_t i = 0; i < v.size(); ++i)
                    if (!ReadValue(v[i], list[i], depth + 1)) return false;
                out.value = std::move(list);
                return true;
            }
            case Json::value_t::object:
                return ReadReference(v, out);
            default:
                return Fail("unsupported value");
        }
    }

    // The object and component forms must be the sole key and hold a string. Anything else falls
    // to the asset form, so {"object": 5} fails as being none of the three.
    bool ReadReference(const Json& v, TemplateValue& out) {
        if (auto o = v.find("object"); o != v.end() && v.size() == 1 && o->is_string()) {
            const auto it = objects_.find(o->get<std::string>());
            if (it == objects_.end())
                return Fail("reference to unknown object \"" + o->get<std::string>() + "\"");
            out.value = ObjectRef{it->second};
            return true;
        }
        if (auto c = v.find("component"); c != v.end() && v.size() == 1 && c->is_string()) {
            const auto it = components_.find(c->get<std::string>());
            if (it == components_.end())
                return Fail("reference to unknown component \"" + c->get<std::string>() + "\"");
            out.value = it->second;
            return true;
        }
        AssetRef ref;
        const auto name = v.find("asset");
        const auto type = v.find("type");
        if (name == v.end() || !name->is_string() || type == v.end() || !type->is_string())
            return Fail("an object value is neither an object, component nor asset reference");
        const auto parsed = ParseAssetType(type->get<std::string>());
        ref.name = name->get<std::string>();
        if (!parsed || !platform::IsSafeRelativePath(ref.name))
            return Fail("asset reference \"" + ref.name + "\" is not valid");
        ref.type = *parsed;
        // A missing bundle leaves the name at its default, meaning the template's own bundle, so
        // only a bundle that is present goes through the path test.
        if (!Optional(v, "bundle", ref.bundle) ||
            (v.contains("bundle") && !platform::IsSafeRelativePath(ref.bundle)))
            return Fail("asset reference \"" + ref.name + "\" names a bad bundle");
        out.value = std::move(ref);
        return true;
    }

    bool ReadComponent(const Json& c, TemplateComponent& out) {
        if (!c.is_object() || !c.value("class", Json()).is_string()) return Fail("a component has no class");
        out.className = c["class"].get<std::string>();
        if (!Optional(c, "enabled", out.enabled))
            return Fail("component \"" + out.className + "\": bad enabled");
        const auto fields = c.find("fields");
        if (fields == c.end()) return true;
        if (!fields->is_object())
            return Fail("component \"" + out.className + "\": fields are not an object");
        for (const auto& [key, value] : fields->items()) {
            TemplateValue parsed;
            if (!ReadValue(value, parsed, 0))
                return Fail("component \"" + out.className + "\" field " + key + ": " + error_);
            out.fields.emplace_back(key, std::move(parsed));
        }
        return true;
    }

    bool ReadNode(const Json& doc, int parent, TemplateTree& tree) {
        const int index = int(tree.nodes.size());
        tree.nodes.emplace_back();
        TemplateNode node;
        node.parent = parent;
        if (!doc.value("name", Json()).is_string()) return Fail("a node has no name");
        node.name = doc["name"].get<std::string>();
        if (!Optional(doc, "active", node.active) || !Optional(doc, "layer", node.layer) ||
            !Optional(doc, "tag", node.tag))
            return Fail("node \"" + node.name + "\": bad active, layer or tag");
        if (auto rect = doc.find("rect"); rect != doc.end()) {
            // An empty rect object is valid and gives the defaults, unlike a missing rect, which
            // leaves the optional unset.
            TemplateRect r;
            if (!rect->is_object() || !Pair(*rect, "anchorMin", r.anchorMin) ||
                !Pair(*rect, "anchorMax", r.anchorMax) || !Pair(*rect, "pivot", r.pivot) ||
                !Pair(*rect, "sizeDelta", r.sizeDelta) ||
                !Pair(*rect, "anchoredPosition", r.anchoredPosition))
                return Fail("node \"" + node.name + "\": bad rect");
            node.rect = r;
        }
        if (auto comps = doc.find("components"); comps != doc.end()) {
            if (!comps->is_array()) return Fail("node \"" + node.name + "\": components are not a list");
            node.components.resize(comps->size());
            for (std::size_t i = 0; i < comps->size(); ++i)
                if (!ReadComponent((*comps)[i], node.components[i])) return false;
        }
        const auto kids = doc.find("children");
        if (kids != doc.end() && !kids->is_array())
            return Fail("node \"" + node.name + "\": children are not a list");
        // Must come before the loop: stored afterwards, it would overwrite the child indices the
        // loop adds.
        tree.nodes[index] = std::move(node);
        if (kids == doc.end()) return true;
        for (const auto& child : *kids) {
            // The current size is the index the next ReadNode call takes: if the first child and
            // its descendants fill 1 to 3, the second child is 4. The node is looked up again each
            // time because the recursion can reallocate the vector.
            tree.nodes[index].children.push_back(int(tree.nodes.size()));
            if (!ReadNode(child, index, tree)) return false;
        }
        return true;
    }

    std::string& error_;
    std::map<std::string, int> objects_;
    std::map<std::string, ComponentRef> components_;
};
}  // namespace

std::optional<TemplateTree> ParseTemplateTree(std::span<const std::uint8_t> document, std::string& error) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const Json doc = Json::parse(document.begin(), document.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "template is not a JSON object";
        return std::nullopt;
    }
    const auto version = doc.find("version");
    // The number must be written as an integer, so 1.0 is refused.
    if (version == doc.end() || !version->is_number_integer() || *version != kTemplateVersion) {
        error = "template version is not supported";
        return std::nullopt;
    }
    const auto root = doc.find("root");
    if (root == doc.end()) {
        error = "template has no root";
        return std::nullopt;
    }
    return Parser(error).Run(*root);
}

namespace detail {
std::unique_ptr<Template> ParseTemplate(std::span<const std::uint8_t> document, std::string name,
                                        Handle<AssetBundle> bundle, std::string& error) {
    auto tree = ParseTemplateTree(document, error);
    if (!tree) return nullptr;
    return std::make_unique<Template>(std::move(name), std::move(*tree), std::move(bundle));
}
}  // namespace detail

}  // namespace platform::bundle
