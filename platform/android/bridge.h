#pragma once
// The native bridge: classes of the phone's native (Java) layer, reached by name. On the desktop every
// class is a stand-in that records each call it receives; tests redefine members, make a member throw or
// make a whole class unreachable. Main thread only.
//
//   ClassRef cls = Bridge::FindClass(kInviteFriendClass);      // nullptr: the class cannot be reached
//   CallResult r = cls->CallStatic("isAppInstalled", {std::string("com.whatsapp")});
//   if (auto installed = r.As<bool>()) ...                     // r.error holds what the native side threw

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::android {

// The engine's player class; its static field kCurrentActivityField holds the running activity.
inline constexpr std::string_view kPlayerClass = "corvix.player.PlayerActivity";
inline constexpr std::string_view kCurrentActivityField = "currentActivity";
// The game's own native classes.
inline constexpr std::string_view kDeepLinkActivityClass = "com.velmora.deeplink.DeepLinkActivity";
inline constexpr std::string_view kUtilClass = "plugin.util";
inline constexpr std::string_view kInviteFriendClass = "plugin.invite.InviteFriend";
inline constexpr std::string_view kEmailClass = "com.myvibrate.vibrate.Android2U";
// The OS settings class: its static fields are the settings action constants ("ACTION_WIFI_SETTINGS").
inline constexpr std::string_view kSettingsClass = "android.provider.Settings";
// The member name under which construction is recorded and can be made to throw.
inline constexpr std::string_view kConstructor = "<init>";

class NativeClass;
class NativeObject;
using ClassRef = std::shared_ptr<NativeClass>;
using ObjectRef = std::shared_ptr<NativeObject>;

// A value crossing the bridge: null, boolean, integer, text or object.
using NativeValue = std::variant<std::monostate, bool, int, std::string, ObjectRef>;
using NativeArgs = std::vector<NativeValue>;

// One native call's outcome: a value, or the message of the exception the native side raised.
struct CallResult {
    NativeValue value;
    std::string error;

    static CallResult Fail(std::string message) { return {{}, std::move(message)}; }
    bool Ok() const { return error.empty(); }
    // The value as T when the call succeeded and answered a T; nothing otherwise.
    template <class T>
    std::optional<T> As() const {
        if (!Ok()) return std::nullopt;
        const T* v = std::get_if<T>(&value);
        return v ? std::optional<T>(*v) : std::nullopt;
    }
};

// A stand-in member's behaviour; `self` is null for static methods.
using NativeMethod = std::function<CallResult(NativeObject* self, const NativeArgs& args)>;

// One call received by a stand-in, recorded before it answers (also when it throws).
struct NativeCall {
    std::string className;
    std::string member;  // method or field name, or kConstructor
    NativeArgs args;
};

class NativeClass : public std::enable_shared_from_this<NativeClass> {
public:
    explicit NativeClass(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    // --- the bridge's operations
    // Calls a static method. Fails with "NoSuchMethodError: <class>.<name>" when the class has none.
    CallResult CallStatic(std::string_view method, const NativeArgs& args = {});
    // Reads a static field. Fails with "NoSuchFieldError: <class>.<name>" when the class has none.
    CallResult GetStatic(std::string_view field);
    // Creates an instance with the no-argument constructor; the value is the new object.
    CallResult New();

    // --- stand-in definition (a name defined again replaces the earlier member)
    NativeClass& StaticMethod(std::string name, NativeMethod method);
    NativeClass& Method(std::string name, NativeMethod method);
    NativeClass& StaticField(std::string name, NativeValue value);
    // Every later call of `member` (a method, a field or kConstructor) fails with `message`, as if the
    // native side threw; an empty message makes it answer normally again.
    NativeClass& SetThrows(std::string member, std::string message);

private:
    friend class NativeObject;
    struct Member {
        std::string name;
        bool isStatic = false;
        NativeMethod method;  // methods
        NativeValue field;    // static fields
        bool isField = false;
    };
    const Member* Find(std::string_view name, bool isStatic, bool isField) const;
    // Records the call and answers the injected failure for it, if any.
    std::optional<CallResult> Enter(std::string_view member, const NativeArgs& args) const;
    CallResult Missing(std::string_view kind, std::string_view member) const;

    std::string name_;
    std::vector<Member> members_;
    std::vector<std::pair<std::string, std::string>> throws_;
};

// An instance of a native class. Keeps its class alive.
class NativeObject {
public:
    explicit NativeObject(ClassRef cls) : class_(std::move(cls)) {}
    NativeClass& Class() const { return *class_; }
    // Calls an instance method. Fails with "NoSuchMethodError: <class>.<name>" when the class has none.
    CallResult Call(std::string_view method, const NativeArgs& args = {});

private:
    ClassRef class_;
};

class Bridge {
public:
    Bridge() = delete;

    // The class registered under `name`; nullptr when there is none or it was made unreachable.
    static ClassRef FindClass(std::string_view name);
    // The class registered under `name`, registering an empty one first when there is none (reachable or
    // not). For setting stand-ins up.
    static NativeClass& DefineClass(std::string_view name);
    // An unreachable class stays registered but FindClass answers nullptr for it.
    static void SetReachable(std::string_view name, bool reachable);

    // Every call the stand-ins received since the last reset, in order.
    static const std::vector<NativeCall>& Calls();
    // The recorded calls of one member of one class, in order.
    static std::vector<NativeCall> CallsTo(std::string_view className, std::string_view member);
    static void ClearCalls();

    // Back to the desktop stand-ins (the player class, the four game classes and the settings class),
    // every class reachable, no failure injected, no call recorded.
    static void Reset();

private:
    friend class NativeClass;
    static void Record(NativeCall call);
};

}  // namespace platform::android
