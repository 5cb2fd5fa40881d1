/*
 * Binds the core engine classes to the reflection registry, so that scripts reach them by class
 * and member name. Each Describe hands a ClassBuilder the class's name, base, properties, methods
 * and default arguments, and RegisterClasses registers them with the base class first. Component
 * lookups arrive from scripts as class names: the helpers at the top turn the name into a
 * ClassInfo and match attached components against it, so the name of a base class also finds
 * components of derived classes. A bad class name is logged and gives the script null or an empty
 * list.
 */
#include "platform/reflect/engine_classes.h"

#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

namespace platform {
namespace {

// The registered component class of that full name; nullptr, with an error line naming `operation`,
// when there is none.
const reflect::ClassInfo* ComponentClass(std::string_view className, std::string_view operation) {
    const reflect::ClassInfo* info = reflect::Registry::Find(className);
    if (info && info->IsComponent()) return info;
    // A non-null info here means the name exists but belongs to another kind of class, which
    // selects the wording. A misspelt name passed to GetComponent is logged as being no registered
    // class.
    LogError(std::string(operation) + ": \"" + std::string(className) +
             (info ? "\" is not a component class" : "\" is no registered class"));
    return nullptr;
}

// True when the component's own registered class is `info` or derives from it. A component for
// which the registry has no class matches nothing, not even Engine.Component.
bool IsOf(const Component& component, const reflect::ClassInfo& info) {
    const reflect::ClassInfo* own = reflect::Registry::FindFor(component);
    return own && own->IsA(info);
}

// Returns the first match in snapshot order. Null has two causes: a bad class name, which
// ComponentClass has logged, or simply no such component, which is silent.
Component* FirstOf(const SceneObject& object, std::string_view className) {
    const reflect::ClassInfo* info = ComponentClass(className, "GetComponent");
    if (!info) return nullptr;
    for (Component* c : object.ComponentsSnapshot())
        if (IsOf(*c, *info)) return c;
    return nullptr;
}

// Keeps the snapshot's order. As in FirstOf, a bad name is logged and a plain lack of matches is
// not; both give an empty vector.
std::vector<Component*> AllOf(const SceneObject& object, std::string_view className) {
    std::vector<Component*> found;
    const reflect::ClassInfo* info = ComponentClass(className, "GetComponents");
    if (!info) return found;
    for (Component* c : object.ComponentsSnapshot())
        if (IsOf(*c, *info)) found.push_back(c);
    return found;
}

// Depth first in sibling order, this object first; inactive objects only with `includeInactive`.
Component* FirstBelow(const SceneObject& object, const reflect::ClassInfo& info, bool includeInactive) {
    // This test also applies to the object the search starts from, and it ends the whole branch:
    // with `includeInactive` false, an inactive start gives null at once and the children of an
    // inactive object are not visited.
    if (!includeInactive && !object.IsActiveInHierarchy()) return nullptr;
    for (Component* c : object.ComponentsSnapshot())
        if (IsOf(*c, info)) return c;
    // A child that is no longer alive counts as a miss, so the loop goes on to its next sibling.
    // If A has children B and C, and B has a child D, the order is A, B, D, C.
    for (SceneObject* child : object.ChildrenSnapshot())
        if (Component* c = child->IsAlive() ? FirstBelow(*child, info, includeInactive) : nullptr) return c;
    return nullptr;
}

// Creates a component through its class's registered factory and attaches it to `object`. Null
// comes back for a bad class name and for a class that cannot be created.
Component* Add(SceneObject& object, std::string_view className) {
    const reflect::ClassInfo* info = ComponentClass(className, "AddComponent");
    if (!info) return nullptr;
    std::unique_ptr<Object> made = info->Create();
    if (!made) return nullptr;  // logged by Create
    // The static_cast relies on ComponentClass having accepted just classes whose IsComponent
    // holds. The released pointer goes straight into the new unique_ptr, so the component has
    // exactly one owner when it is handed over.
    return object.AddComponent(std::unique_ptr<Component>(static_cast<Component*>(made.release())));
}

}  // namespace

// A property given a getter alone is read-only to scripts: `name` can be assigned, `id` cannot.
// The lambda qualifies platform::Destroy to reach the free function.
void Object::Describe(reflect::ClassBuilder<Object>& c) {
    c.Name("Engine.Object")
        .Property("name", &Object::Name, &Object::SetName)
        .Property("id", &Object::Id)
        // Destroyed at once; scripts then see it gone (IsGone, Equals(nil)).
        .Method("Destroy", [](Object& o) { platform::Destroy(&o); });
}

// Naming Object as base is what lets scripts use `name`, `id` and Destroy on a component, since
// member lookup climbs the base chain.
void Component::Describe(reflect::ClassBuilder<Component>& c) {
    c.Name("Engine.Component")
        .Base<Object>()
        .Property("owner", &Component::Owner)
        .Property("enabled", &Component::IsEnabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Method("GetComponent",
                [](const Component& self, std::string className) -> Component* {
                    // A component without an owner gives null before the class name is looked at,
                    // so even a misspelt name is not logged in that case.
                    return self.Owner() ? FirstOf(*self.Owner(), className) : nullptr;
                })
        .Method("StopAllRoutines", &Component::StopAllRoutines);
}

// Defaults stand for arguments a script leaves out, so SetParent(p) runs as SetParent(p, true),
// and Clone() passes a null parent. Select spells out the exact signature of SetParent to bind.
// `root` needs the const_cast because its getter receives a const object while Root() is called on
// a mutable one.
void SceneObject::Describe(reflect::ClassBuilder<SceneObject>& c) {
    using reflect::Defaults;
    c.Name("Engine.SceneObject")
        .Base<Object>()
        .Property("tag", &SceneObject::Tag, &SceneObject::SetTag)
        .Property("layer", &SceneObject::Layer, &SceneObject::SetLayer)
        .Property("activeSelf", &SceneObject::IsActiveSelf)
        .Property("activeInHierarchy", &SceneObject::IsActiveInHierarchy)
        .Property("parent", &SceneObject::Parent)
        .Property("root", [](const SceneObject& o) { return const_cast<SceneObject&>(o).Root(); })
        .Property("childCount", &SceneObject::ChildCount)
        .Method("SetActive", &SceneObject::SetActive)
        .Method("SetParent", reflect::Select<bool(SceneObject*, bool)>(&SceneObject::SetParent),
                Defaults(true))
        .Method("GetChild", &SceneObject::Child)
        .Method("FindChild", &SceneObject::FindChild)
        .Method("GetSiblingIndex", &SceneObject::SiblingIndex)
        .Method("SetSiblingIndex", &SceneObject::SetSiblingIndex)
        .Method("SetAsFirstSibling", &SceneObject::SetAsFirstSibling)
        .Method("SetAsLastSibling", &SceneObject::SetAsLastSibling)
        .Method("CompareTag", &SceneObject::CompareTag)
        .Method("GetComponent",
                [](const SceneObject& o, std::string className) { return FirstOf(o, className); })
        .Method("GetComponents",
                [](const SceneObject& o, std::string className) { return AllOf(o, className); })
        .Method(
            "GetComponentInChildren",
            [](const SceneObject& o, std::string className, bool includeInactive) -> Component* {
                // The name is resolved once, before the recursion, so a bad one logs a single
                // error however many objects lie below.
                const reflect::ClassInfo* info = ComponentClass(className, "GetComponentInChildren");
                return info ? FirstBelow(o, *info, includeInactive) : nullptr;
            },
            Defaults(false))
        .Method("AddComponent", [](SceneObject& o, std::string className) { return Add(o, className); })
        .Method(
            "Clone", [](const SceneObject& o, SceneObject* parent) { return platform::Clone(o, parent); },
            Defaults(nullptr))
        .Method("MarkSurviveSceneLoad", &SceneObject::MarkSurviveSceneLoad)
        .StaticMethod(
            "Create",
            [](std::string name, SceneObject* parent) {
                return SceneObject::Create(std::move(name), parent);
            },
            Defaults(nullptr))
        .StaticMethod("Find", [](std::string name) { return SceneObject::Find(name); })
        .StaticMethod("FindWithTag", [](std::string tag) { return SceneObject::FindWithTag(tag); })
        .StaticMethod("LayerToName", [](int layer) { return std::string(LayerToName(layer)); })
        .StaticMethod("NameToLayer", [](std::string name) { return NameToLayer(name); });
}

// Everything is static, so scripts need no Time instance. Only timeScale has a setter; the other
// values can be read but not assigned.
void Time::Describe(reflect::ClassBuilder<Time>& c) {
    c.Name("Engine.Time")
        .StaticProperty("deltaTime", &Time::DeltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
        .StaticProperty("time", &Time::GameTime)
        .StaticProperty("unscaledTime", &Time::UnscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::RealTimeSinceStartup)
        .StaticProperty("timeSinceSceneLoad", &Time::TimeSinceSceneLoad)
        .StaticProperty("frameCount", &Time::FrameCount)
        .StaticProperty("timeScale", &Time::TimeScale, &Time::SetTimeScale)
        .StaticProperty("fixedDeltaTime", &Time::FixedStep);
}

void Application::Describe(reflect::ClassBuilder<Application>& c) {
    // Turns a function that returns a folder path into a property getter that returns text. The
    // folder function runs at each read, not at registration.
    auto path = [](const std::filesystem::path& (*folder)()) {
        // `folder` is captured by value because the getter is called long after this parameter has
        // gone.
        return [folder] { return folder().string(); };
    };
    c.Name("Engine.Application")
        .Enum<Reachability>(
            "Reachability",
            {{"None", Reachability::None}, {"Carrier", Reachability::Carrier}, {"Wifi", Reachability::Wifi}})
        .StaticProperty("platform", &Application::Platform)
        .StaticProperty("version", &Application::Version)
        .StaticProperty("identifier", &Application::Identifier)
        .StaticProperty("osDescription", &Application::OsDescription)
        .StaticProperty("deviceModel", &Application::DeviceModel)
        .StaticProperty("processor", &Application::Processor)
        .StaticProperty("deviceUniqueIdentifier", &Application::DeviceUniqueIdentifier)
        .StaticProperty("is64Bit", &Application::Is64Bit)
        .StaticProperty("systemLanguage", &Application::SystemLanguage)
        .StaticProperty("persistentDataPath", path(&Application::PersistentDataPath))
        .StaticProperty("contentPath", path(&Application::ContentPath))
        .StaticProperty("appDataPath", path(&Application::AppDataPath))
        .StaticProperty("internetReachability", &Application::InternetReachability)
        .StaticProperty("targetFrameRate", &Application::TargetFrameRate, &Application::SetTargetFrameRate)
        .StaticProperty("screenNeverSleeps", &Application::ScreenNeverSleeps,
                        &Application::SetScreenNeverSleeps)
        .StaticProperty("isPaused",
                        [] {
                            // With no current engine the property reads false instead of
                            // dereferencing null.
                            const Engine* engine = Engine::Current();
                            return engine && engine->IsApplicationPaused();
                        })
        .StaticMethod("Quit", &Application::RequestQuit);
}

// Each method forwards to Shared() at the time of the call, so scripts work on the one shared
// store without holding an instance. The getters' fallback may be left out: GetInt(key) passes 0.
void KeyValueStore::Describe(reflect::ClassBuilder<KeyValueStore>& c) {
    using reflect::Defaults;
    c.Name("Engine.KeyValueStore")
        .StaticMethod(
            "GetInt", [](std::string key, int fallback) { return Shared().GetInt(key, fallback); },
            Defaults(0))
        .StaticMethod(
            "GetFloat", [](std::string key, float fallback) { return Shared().GetFloat(key, fallback); },
            Defaults(0.f))
        .StaticMethod(
            "GetString",
            [](std::string key, std::string fallback) { return Shared().GetString(key, fallback); },
            Defaults(std::string()))
        .StaticMethod("SetInt", [](std::string key, int value) { return Shared().SetInt(key, value); })
        .StaticMethod("SetFloat", [](std::string key, float value) { return Shared().SetFloat(key, value); })
        .StaticMethod("SetString",
                      [](std::string key, std::string value) { return Shared().SetString(key, value); })
        .StaticMethod("HasKey", [](std::string key) { return Shared().HasKey(key); })
        .StaticMethod("DeleteKey", [](std::string key) { return Shared().DeleteKey(key); })
        .StaticMethod("DeleteAll", [] { return Shared().DeleteAll(); });
}

// Scripts know this class as Engine.Routine, not by its C++ name, so lookups by name must use that
// form. It has no base, so `isRunning` and Stop are its whole script surface.
void RoutineRef::Describe(reflect::ClassBuilder<RoutineRef>& c) {
    c.Name("Engine.Routine").Property("isRunning", &RoutineRef::IsRunning).Method("Stop", &RoutineRef::Stop);
}

namespace reflect {

// Object comes before Component and SceneObject because EndClass copies the base's field list into
// the derived class, and that list is complete only once the base is finished.
void RegisterClasses() {
    // AddEnum logs an error for a type it already holds, so this check keeps repeated calls quiet.
    // The classes need no such check, as BeginClass returns the existing entry.
    if (!Registry::FindEnum(typeid(LogType)))
        RegisterEnum<LogType>("Engine.LogType", {{"Error", LogType::Error},
                                                 {"Assert", LogType::Assert},
                                                 {"Warning", LogType::Warning},
                                                 {"Log", LogType::Log},
                                                 {"Exception", LogType::Exception}});
    Register<Object>();
    Register<Component>();
    Register<SceneObject>();
    Register<Time>();
    Register<Application>();
    Register<KeyValueStore>();
    Register<RoutineRef>();
}

}  // namespace reflect
}  // namespace platform
