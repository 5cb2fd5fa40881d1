/*
 * Builds a tree of scene objects from a TemplateTree in two passes. Builder::Run first creates the
 * objects with their components, keeping pointers under the tree's own indices, and then writes
 * the component fields, turning each TemplateValue into a reflect::Value through ToReflectValue.
 * References to objects and components resolve by index, and asset references go through a bundle.
 * Errors end in Fail, which destroys what was built, logs the place and reason and returns null.
 */
#include <cmath>
#include <typeindex>

#include "platform/bundle/manifest.h"
#include "platform/bundle/template.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"

namespace platform::bundle {
namespace {

// The class name for error texts: the registered name, else the name of one of this library's own asset
// classes (scripts do not see those through the registry), else empty.
std::string ClassName(std::type_index type) {
    // A registered name wins over the fixed table, and an empty result lets AssetMismatch fall
    // back to the field type's own name or leave the name out.
    if (const reflect::ClassInfo* c = reflect::Registry::Find(type)) return c->FullName();
    static const std::pair<std::type_index, const char*> kOwn[] = {
        {typeid(TextAsset), "TextAsset"},
        {typeid(AudioClip), "AudioClip"},
        {typeid(Template), "Template"},
        {typeid(BundleManifest), "BundleManifest"}};
    for (const auto& [t, name] : kOwn)
        if (t == type) return name;
    return {};
}

Vector2 ToVector(const std::array<float, 2>& v) {
    return {v[0], v[1]};
}

// Visitor for the alternatives of a TemplateValue. Lists come back through ToReflectValue with the
// same references, so a reference nested in a list resolves like a top-level one.
struct ValueConverter {
    const TemplateReferences& references;

    reflect::Value operator()(std::monostate) const { return {}; }
    reflect::Value operator()(bool b) const { return reflect::Value(b); }
    // Numbers arrive as double, and whole ones become integers: 3.0 gives the integer 3, while 2.5
    // and 1e19 stay doubles.
    reflect::Value operator()(double d) const {
        // 2^63 itself does not fit, so the upper bound is exclusive.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -std::ldexp(1.0, 63) && d < std::ldexp(1.0, 63))
            return reflect::Value(std::int64_t(d));
        return reflect::Value(d);
    }
    reflect::Value operator()(const std::string& s) const { return reflect::Value(s); }
    reflect::Value operator()(const TemplateValue::List& list) const {
        reflect::Value::List out;
        out.reserve(list.size());
        for (const auto& item : list) out.push_back(ToReflectValue(item, references));
        return reflect::Value(std::move(out));
    }
    // A resolver that is not set yields an empty handle rather than a failure, here and in the two
    // overloads below.
    reflect::Value operator()(ObjectRef ref) const {
        return reflect::Value(references.object ? references.object(ref) : Handle<Object>());
    }
    reflect::Value operator()(ComponentRef ref) const {
        return reflect::Value(references.component ? references.component(ref) : Handle<Object>());
    }
    reflect::Value operator()(const AssetRef& ref) const {
        return reflect::Value(references.asset ? references.asset(ref) : Handle<Object>());
    }
};

// One Builder serves one Run, since components_ is not cleared between runs. It borrows the tree
// and the name, which must outlive it.
class Builder {
public:
    Builder(const TemplateTree& tree, std::string_view name, Handle<AssetBundle> bundle)
        : tree_(tree), name_(name), bundle_(std::move(bundle)) {}

    SceneObject* Run(SceneObject* parent, std::string* error) {
        if (tree_.nodes.empty()) return Fail("", "", "", "the template has no root", error);
        // The root must have parent -1 and each later node a parent with a smaller index, so
        // objects_ already holds the parent when a child is created. Parents 0, 0, 1 for nodes 1
        // to 3 pass; a node 2 with parent 2 or 5 fails.
        for (std::size_t i = 0; i < tree_.nodes.size(); ++i)
            if (i == 0 ? tree_.nodes[i].parent != -1
                       : tree_.nodes[i].parent < 0 || tree_.nodes[i].parent >= int(i))
                return Fail("", "", "", "the tree is not in depth-first order", error);
        objects_.assign(tree_.nodes.size(), nullptr);
        components_.resize(tree_.nodes.size());
        for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
            const TemplateNode& node = tree_.nodes[i];
            SceneObject* under = node.parent < 0 ? parent : objects_[std::size_t(node.parent)];
            SceneObject* object = SceneObject::Create(node.name, under);
            if (!object) return Fail(Path(int(i)), "", "", "the object cannot be created", error);
            // Stored before the checks below, because Fail finds the half-built tree through
            // objects_[0].
            objects_[i] = object;
            // The root stays inactive until the end, so no hook of the tree runs while it is half built.
            object->SetActive(i == 0 ? false : node.active);
            const int layer = NameToLayer(node.layer);
            if (layer < 0) return Fail(Path(int(i)), "", "", "unknown layer \"" + node.layer + "\"", error);
            object->SetLayer(layer);
            object->SetTag(node.tag);
            if (const auto& r = node.rect)
                ui::ApplyRect(*object, ToVector(r->anchorMin), ToVector(r->anchorMax), ToVector(r->pivot),
                              ToVector(r->sizeDelta), ToVector(r->anchoredPosition));
            for (const TemplateComponent& c : node.components) {
                Component* made = nullptr;
                std::string why;
                if (!CreateComponent(c, *object, made, why))
                    return Fail(Path(int(i)), c.className, "", why, error);
                // The position in components_[i] equals that in node.components, which both the
                // component references and the field pass rely on.
                components_[i].push_back(made);
            }
        }
        // Parsed trees only hold valid indices; a tree built by hand may not.
        const TemplateReferences references{
            [this](ObjectRef r) {
                return r.node >= 0 && std::size_t(r.node) < objects_.size()
                           ? Handle<Object>(objects_[std::size_t(r.node)])
                           : Handle<Object>();
            },
            [this](ComponentRef r) {
                if (r.node < 0 || std::size_t(r.node) >= components_.size() || r.component < 0 ||
                    std::size_t(r.component) >= components_[std::size_t(r.node)].size())
                    return Handle<Object>();
                return Handle<Object>(components_[std::size_t(r.node)][std::size_t(r.component)]);
            },
            [this](const AssetRef& r) { return LoadAsset(r); },
        };
        // Fields wait until all objects and components exist, so a component of node 0 may refer
        // to one of node 5.
        for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
            const auto& comps = tree_.nodes[i].components;
            for (std::size_t k = 0; k < comps.size(); ++k) {
                const reflect::ClassInfo* info = reflect::Registry::Find(comps[k].className);
                for (const auto& [field, value] : comps[k].fields) {
                    const reflect::FieldInfo* f = info->FindField(field);
                    if (!f || f->isStatic)
                        return Fail(Path(int(i)), comps[k].className, field, "unknown field", error);
                    const reflect::Value converted = ToReflectValue(value, references);
                    // Checked before Write so that the message can name the asset and both
                    // classes; other mismatches are left to Write.
                    if (const std::string why = AssetMismatch(*f, value, converted); !why.empty())
                        return Fail(Path(int(i)), comps[k].className, field, why, error);
                    const auto written = f->Write(components_[i][k], converted);
                    if (!written)
                        return Fail(Path(int(i)), comps[k].className, field, written.Error(), error);
                }
            }
        }
        objects_[0]->SetActive(tree_.nodes[0].active);
        return objects_[0];
    }

private:
    // On failure returns false with the reason in why; the comma expressions assign the reason and
    // then yield false.
    static bool CreateComponent(const TemplateComponent& c, SceneObject& object, Component*& made,
                                std::string& why) {
        const reflect::ClassInfo* info = reflect::Registry::Find(c.className);
        if (!info) return why = "unknown class", false;
        if (!info->CanCreate()) return why = "the class cannot be created", false;
        std::unique_ptr<Object> created = info->Create();
        // The cast leaves created as the owner, so an object that is not a component is freed on
        // the early return. Only after a successful cast is it released, and the unique_ptr in the
        // AddComponent call takes over the same object.
        auto* component = dynamic_cast<Component*>(created.get());
        if (!component) return why = "the class is not a component", false;
        created.release();
        component->SetEnabled(c.enabled);
        made = object.AddComponent(std::unique_ptr<Component>(component));
        if (!made) return why = "the component cannot be added", false;
        return true;
    }

    // Why an asset reference does not fit an object field, naming both classes; empty when it fits (or
    // is not an asset reference, which the field's own conversion judges).
    static std::string AssetMismatch(const reflect::FieldInfo& field, const TemplateValue& value,
                                     const reflect::Value& converted) {
        const auto* ref = std::get_if<AssetRef>(&value.value);
        const auto* handle = converted.As<Handle<Object>>();
        const reflect::TypeInfo& type = *field.type;
        // An empty handle passes as well: LoadAsset has already warned about the missing asset,
        // and the reference is meant to stay empty.
        if (!ref || !handle || !handle->Get() || type.kind != reflect::TypeInfo::Kind::Object ||
            type.isInstance(**handle))
            return {};
        const Object& target = **handle;
        std::string expected = ClassName(type.type), got = ClassName(typeid(target));
        if (expected.empty()) expected = type.Name();
        return "expected " + expected + ", got the " + std::string(ToString(ref->type)) + " \"" + ref->name +
               "\"" + (got.empty() ? "" : " (" + got + ")");
    }

    // An empty bundle name means the template's own bundle; any other is looked up by file name
    // among the open bundles and is not opened here. A miss gives a warning and an empty handle,
    // not a failed instantiation.
    Handle<Object> LoadAsset(const AssetRef& ref) const {
        Handle<AssetBundle> from = ref.bundle.empty() ? bundle_ : AssetBundle::FindOpen(ref.bundle);
        Handle<Object> asset = from ? from->LoadAsset(ref.name, ref.type) : Handle<Object>();
        if (!asset)
            LogWarning("Template \"" + std::string(name_) + "\": " + std::string(ToString(ref.type)) + " \"" +
                       ref.name + "\" of bundle \"" + (ref.bundle.empty() ? "(own)" : ref.bundle) +
                       "\" is not loaded; the reference stays empty");
        return asset;
    }

    // Walks up the parents and puts each name in front: node c under b under root a gives "a/b/c".
    std::string Path(int node) const {
        std::string path = tree_.nodes[std::size_t(node)].name;
        for (int p = tree_.nodes[std::size_t(node)].parent; p >= 0; p = tree_.nodes[std::size_t(p)].parent)
            path = tree_.nodes[std::size_t(p)].name + "/" + path;
        return path;
    }

    // Empty parts are left out of the message. Before objects_ is filled, or when the root itself
    // could not be created, there is nothing to destroy. The null result lets Run return the call
    // directly.
    SceneObject* Fail(const std::string& path, std::string_view className, std::string_view field,
                      std::string_view why, std::string* error) {
        // The tree never became active, so destroying it runs no hook.
        if (!objects_.empty() && objects_[0]) Destroy(objects_[0]);
        std::string message = "Template \"" + std::string(name_) + "\" does not instantiate";
        if (!path.empty()) message += ": object \"" + path + "\"";
        if (!className.empty()) message += ", class \"" + std::string(className) + "\"";
        if (!field.empty()) message += ", field \"" + std::string(field) + "\"";
        message += ": " + std::string(why);
        LogError(message);
        if (error) *error = std::move(message);
        return nullptr;
    }

    const TemplateTree& tree_;
    std::string_view name_;
    Handle<AssetBundle> bundle_;
    std::vector<SceneObject*> objects_;
    std::vector<std::vector<Component*>> components_;
};

}  // namespace

reflect::Value ToReflectValue(const TemplateValue& value, const TemplateReferences& references) {
    return std::visit(ValueConverter{references}, value.value);
}

SceneObject* Instantiate(const TemplateTree& tree, std::string_view templateName, Handle<AssetBundle> bundle,
                         SceneObject* parent, std::string* error) {
    return Builder(tree, templateName, std::move(bundle)).Run(parent, error);
}

// The template supplies its own bundle handle; once that bundle is unloaded the handle reads
// empty, so references to the own bundle come back empty with a warning.
SceneObject* Instantiate(const Template& asset, SceneObject* parent, std::string* error) {
    return Instantiate(asset.Tree(), asset.Name(), asset.Bundle(), parent, error);
}

}  // namespace platform::bundle
