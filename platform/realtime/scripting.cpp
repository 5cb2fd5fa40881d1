/*
 * Describes to the reflection layer the parameter, event and request classes that scripts work
 * with, each a wrapper around a plain realtime struct. The bound lambdas forward to the wrapped
 * struct and turn null pointers into empty results. Parameter sets are copied whenever they pass
 * between objects, so a script edits its own copy and must store it back for a change to show
 * elsewhere. RegisterClasses hands all the descriptions to the reflection layer.
 */
#include "platform/realtime/scripting.h"

#include <optional>
#include <vector>

namespace platform::realtime {

namespace {

using Self = ParamsObject;

// The params of a request object, copied from a script's parameters object (nil empties them).
template <class R>
void SetParams(R& request, const ParamsObject* p) {
    // Replaces the whole set, so a second call does not merge with the first. Edits a script makes
    // to its parameters object afterwards reach the request only through another call.
    request.params = p ? p->params : Params{};
}

}  // namespace

// Copies a nested object out of its parent. A null parent, an absent key and a value of another
// type all leave the new object empty. To change the nested object inside the parent, a script
// edits this copy and passes it to PutObject under the same key.
ParamsObject::ParamsObject(const ParamsObject* parent, const std::string& key) {
    if (const Params* nested = parent ? parent->params.GetObject(key) : nullptr) params = *nested;
}

// The same copy taken from an event's parameters, leaving the event itself unchanged. This is how
// scripts reach an event's Params values, since the event description has no getter for them.
ParamsObject::ParamsObject(const EventObject* event, const std::string& key) {
    if (const Params* nested = event ? event->event.GetParams(key) : nullptr) params = *nested;
}

// Lambdas taking a const Self only read, the others change the wrapped set. The Put lambdas return
// nothing, so the chaining of the C++ class is not passed on to scripts.
void ParamsObject::Describe(reflect::ClassBuilder<ParamsObject>& c) {
    c.Name("Realtime.Params")
        .Constructor<>()
        .Constructor<ParamsObject*, std::string>()
        .Constructor<EventObject*, std::string>()
        .Method("GetInt", [](const Self& s, std::string key) { return s.params.GetInt(key); })
        .Method("GetLong", [](const Self& s, std::string key) { return s.params.GetLong(key); })
        .Method("GetDouble", [](const Self& s, std::string key) { return s.params.GetDouble(key); })
        .Method("GetBool", [](const Self& s, std::string key) { return s.params.GetBool(key); })
        .Method("GetText", [](const Self& s, std::string key) { return s.params.GetText(key); })
        .Method("GetBytes",
                [](const Self& s, std::string key) {
                    const Bytes* b = s.params.GetBytes(key);
                    // An empty optional marks an absent key or another type, which keeps it
                    // distinct from a byte value of length zero. GetText makes no such
                    // distinction.
                    return b ? std::optional<Bytes>(*b) : std::nullopt;
                })
        .Method("Contains", [](const Self& s, std::string key) { return s.params.Contains(key); })
        .Method("Size", [](const Self& s) { return int(s.params.Size()); })
        .Method("Remove", [](Self& s, std::string key) { return s.params.Remove(key); })
        .Method("PutInt", [](Self& s, std::string key, int v) { s.params.PutInt(key, v); })
        .Method("PutLong", [](Self& s, std::string key, std::int64_t v) { s.params.PutLong(key, v); })
        .Method("PutDouble", [](Self& s, std::string key, double v) { s.params.PutDouble(key, v); })
        .Method("PutBool", [](Self& s, std::string key, bool v) { s.params.PutBool(key, v); })
        .Method("PutText",
                [](Self& s, std::string key, std::string v) { s.params.PutText(key, std::move(v)); })
        .Method("PutBytes", [](Self& s, std::string key, Bytes v) { s.params.PutBytes(key, std::move(v)); })
        // A copy: later changes to `v` do not reach this object.
        .Method("PutObject", [](Self& s, std::string key, ParamsObject* v) {
            // A null argument still stores an entry, an empty object, so Contains is true for the
            // key afterwards.
            s.params.PutObject(key, v ? v->params : Params{});
        });
}

// Describes no constructor and no setters, so an event is read-only through this interface. Room
// and user values have no getter here; a script can only test for their keys with Contains.
void EventObject::Describe(reflect::ClassBuilder<EventObject>& c) {
    using E = EventObject;
    c.Name("Realtime.Event")
        .Method("Type", [](const E& e) { return std::string(ToString(e.event.type)); })
        .Method("Contains", [](const E& e, std::string key) { return e.event.Find(key) != nullptr; })
        .Method("GetBool", [](const E& e, std::string key) { return e.event.GetBool(key); })
        .Method("GetInt", [](const E& e, std::string key) { return e.event.GetInt(key); })
        .Method("GetText", [](const E& e, std::string key) { return e.event.GetText(key); })
        .Method("GetNames", [](const E& e, std::string key) {
            const std::vector<std::string>* names = e.event.GetNames(key);
            // Returns a copy of the list, and an empty one when the key is absent or holds another
            // type.
            return names ? *names : std::vector<std::string>{};
        });
}

// Gives the concrete requests a common base to name in their own descriptions. It has no
// constructor, so this description offers no way to create a bare request.
void RequestObject::Describe(reflect::ClassBuilder<RequestObject>& c) {
    c.Name("Realtime.Request");
}

// The password property has a null getter: a script can set it, but this description offers no way
// to read it back.
void LoginRequestObject::Describe(reflect::ClassBuilder<LoginRequestObject>& c) {
    using L = LoginRequestObject;
    c.Name("Realtime.LoginRequest")
        .Base<RequestObject>()
        .Constructor<>()
        .Property(
            "userName", [](const L& l) { return l.request.userName; },
            [](L& l, std::string v) { l.request.userName = std::move(v); })
        .Property(
            "zone", [](const L& l) { return l.request.zone; },
            [](L& l, std::string v) { l.request.zone = std::move(v); })
        .Property("password", nullptr, [](L& l, std::string v) { l.request.password = std::move(v); })
        .Method("SetParams", [](L& l, ParamsObject* p) { SetParams(l.request, p); });
}

// Carries no data, so the default constructor is all a script needs.
void LogoutRequestObject::Describe(reflect::ClassBuilder<LogoutRequestObject>& c) {
    c.Name("Realtime.LogoutRequest").Base<RequestObject>().Constructor<>();
}

// The room is given by name, not by a Room object, and is set through the property after
// construction.
void LeaveRoomRequestObject::Describe(reflect::ClassBuilder<LeaveRoomRequestObject>& c) {
    using L = LeaveRoomRequestObject;
    c.Name("Realtime.LeaveRoomRequest")
        .Base<RequestObject>()
        .Constructor<>()
        .Property(
            "room", [](const L& l) { return l.request.room; },
            [](L& l, std::string v) { l.request.room = std::move(v); });
}

// A null params gives a request with empty parameters. They are copied, so the script's object can
// be reused for the next request.
ExtensionRequestObject::ExtensionRequestObject(std::string cmd, ParamsObject* params, std::string room) {
    request.cmd = std::move(cmd);
    SetParams(request, params);
    request.room = std::move(room);
}

// The default fills the last constructor argument, so a script may pass only cmd and params and
// leave out the room.
void ExtensionRequestObject::Describe(reflect::ClassBuilder<ExtensionRequestObject>& c) {
    using X = ExtensionRequestObject;
    c.Name("Realtime.ExtensionRequest")
        .Base<RequestObject>()
        .Constructor<>()
        .Constructor<std::string, ParamsObject*, std::string>(reflect::Defaults(std::string()))
        .Property(
            "cmd", [](const X& x) { return x.request.cmd; },
            [](X& x, std::string v) { x.request.cmd = std::move(v); })
        .Property(
            "room", [](const X& x) { return x.request.room; },
            [](X& x, std::string v) { x.request.room = std::move(v); })
        .Method("SetParams", [](X& x, ParamsObject* p) { SetParams(x.request, p); });
}

// There is only the empty constructor, so text, room and parameters are filled in one by one
// before sending.
void PublicMessageRequestObject::Describe(reflect::ClassBuilder<PublicMessageRequestObject>& c) {
    using P = PublicMessageRequestObject;
    c.Name("Realtime.PublicMessageRequest")
        .Base<RequestObject>()
        .Constructor<>()
        .Property(
            "text", [](const P& p) { return p.request.text; },
            [](P& p, std::string v) { p.request.text = std::move(v); })
        .Property(
            "room", [](const P& p) { return p.request.room; },
            [](P& p, std::string v) { p.request.room = std::move(v); })
        .Method("SetParams", [](P& p, ParamsObject* params) { SetParams(p.request, params); });
}

// The request base is registered ahead of the classes that name it as their base; keep that order
// when adding a request, and add each new class here.
void RegisterClasses() {
    reflect::Register<ParamsObject>();
    reflect::Register<EventObject>();
    reflect::Register<RequestObject>();
    reflect::Register<LoginRequestObject>();
    reflect::Register<LogoutRequestObject>();
    reflect::Register<LeaveRoomRequestObject>();
    reflect::Register<ExtensionRequestObject>();
    reflect::Register<PublicMessageRequestObject>();
}

}  // namespace platform::realtime
