/*
 * Finds children of scene objects and makes new ones from templates. Both AddChild forms first
 * make the copy as a root of the scene, through CopyOf or from a template file, and then hand it
 * to Place, which names it and attaches it. AddChildMtp and HideSpareChild together let a list
 * reuse its children: the first fills the slots from 0 upwards, the second switches off the rest.
 * A destroyed parent counts as absent throughout, because ParentRef answers nullptr for it.
 */
#include "host/assets/ui_interface.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "host/startup/util.h"
#include "platform/bundle/template.h"
#include "platform/core/application.h"
#include "platform/core/path_safety.h"

namespace Corvix {

namespace {

namespace bundle = platform::bundle;
using platform::SceneObject;

constexpr std::string_view kNoChildAtIndex = "Can't find child by index :";
constexpr std::string_view kNoChildNamed = "Can't find child by name: ";
constexpr std::string_view kNoComponentNamed = "Can't get correct Component by name: ";
constexpr std::string_view kResourcesFolder = "Resources";
constexpr std::string_view kTemplateExtension = ".json";

// A copy of a template asset or of a scene object, as a root of the scene.
SceneObject* CopyOf(platform::Object* prefab) {
    // A null prefab or one of another type fails both casts and ends at nullptr. The liveness
    // tests keep a destroyed object from being copied.
    if (auto* asset = dynamic_cast<bundle::Template*>(prefab); asset && asset->IsAlive())
        return bundle::Instantiate(*asset, nullptr);
    if (auto* original = dynamic_cast<SceneObject*>(prefab); original && original->IsAlive())
        return platform::Clone(*original, nullptr);
    return nullptr;
}

// Names a fresh copy and, with a parent, activates it, gives it the parent's layer and hangs it there.
SceneObject* Place(SceneObject* copy, SceneObject* parent, std::string_view name) {
    // A failed copy passes through as nullptr, so callers can nest the calls without testing in
    // between.
    if (!copy) return nullptr;
    if (!name.empty()) copy->SetName(std::string(name));
    // Without a parent, the copy stays a root and keeps the template's active state and layer.
    if (parent) {
        copy->SetActive(true);
        copy->SetLayer(parent->Layer());
        copy->SetParent(parent);
    }
    return copy;
}

// Nullopt means the file could not be opened. An empty file gives an empty vector and counts as
// found, so the caller does not go on to the next candidate name.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

SceneObject* UIInterface::FindChild(ParentRef parent, int index) {
    SceneObject* object = parent.Get();
    SceneObject* child = object ? object->Child(index) : nullptr;
    if (!child) Util::LogError(std::string(kNoChildAtIndex) + std::to_string(index));
    return child;
}

SceneObject* UIInterface::FindChild(ParentRef parent, std::string_view name) {
    SceneObject* object = parent.Get();
    SceneObject* child = object ? object->FindChild(name) : nullptr;
    if (!child) Util::LogError(std::string(kNoChildNamed) + std::string(name));
    return child;
}

SceneObject* UIInterface::FindChild(SceneObject* parent, std::string_view name, platform::Object* prefab) {
    if (SceneObject* child = FindChild(ParentRef(parent), name)) return child;
    return AddChild(parent, prefab, name);
}

// Searches as the name form of FindChild does, but logs the component message that GetChild
// promises.
SceneObject* UIInterface::FindDescendant(ParentRef parent, std::string_view name) {
    SceneObject* object = parent.Get();
    SceneObject* child = object ? object->FindChild(name) : nullptr;
    if (!child) Util::LogError(std::string(kNoComponentNamed) + std::string(name));
    return child;
}

SceneObject* UIInterface::AddChild(ParentRef parent, platform::Object* prefab, std::string_view name) {
    return Place(CopyOf(prefab), parent.Get(), name);
}

SceneObject* UIInterface::AddChild(SceneObject* parent, std::string_view resPath, std::string_view name) {
    // Checked before the join below, because std::filesystem drops the base folder when the
    // right-hand path is absolute.
    if (!platform::IsSafeRelativePath(resPath)) {
        Util::LogError("AddChild: refused resource path \"" + std::string(resPath) + "\"");
        return nullptr;
    }
    const std::filesystem::path base = platform::Application::ContentPath() / kResourcesFolder;
    const std::string path(resPath);
    // The exact name wins: "ui/dialog" is tried as it stands, then as "ui/dialog.json". If the
    // first exists but does not parse, the second is not tried.
    auto document = ReadFile(base / path);
    if (!document) document = ReadFile(base / (path + std::string(kTemplateExtension)));
    if (!document) {
        Util::LogError("AddChild: no built-in template " + path);
        return nullptr;
    }
    std::string error;
    auto tree = bundle::ParseTemplateTree(*document, error);
    if (!tree) {
        Util::LogError("AddChild: " + path + " is not a template: " + error);
        return nullptr;
    }
    return Place(bundle::Instantiate(*tree, path, {}, nullptr), ParentRef(parent).Get(), name);
}

SceneObject* UIInterface::AddChildMtp(ParentRef parent, int index, platform::Object* prefab,
                                      std::string_view goName) {
    SceneObject* object = parent.Get();
    // Tested here because AddChild accepts an absent parent and would leave the new copy as a root
    // of the scene.
    if (!object) {
        Util::LogError(std::string(kNoChildAtIndex) + std::to_string(index));
        return nullptr;
    }
    // An index outside the children appends one child and does not fill gaps: with 3 children,
    // index 1 reuses the second, while 3 and 7 both create the fourth. Callers should therefore
    // count up from 0.
    SceneObject* child =
        index >= 0 && index < object->ChildCount() ? object->Child(index) : AddChild(object, prefab, goName);
    // A reused child may have been switched off by HideSpareChild; a fresh copy was activated by
    // Place.
    if (child && !child->IsActiveSelf()) child->SetActive(true);
    return child;
}

void UIInterface::HideSpareChild(ParentRef parent, int startIndex) {
    SceneObject* object = parent.Get();
    if (!object || startIndex < 0) {
        Util::LogError(std::string(kNoChildAtIndex) + std::to_string(startIndex));
        return;
    }
    // With 5 children and 2 in use, a start of 2 switches off indices 2, 3 and 4. They remain
    // children, so AddChildMtp can bring them back.
    for (int i = startIndex; i < object->ChildCount(); ++i) object->Child(i)->SetActive(false);
}

}  // namespace Corvix
