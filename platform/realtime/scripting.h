#pragma once
// The realtime value types as script objects (module "Realtime"): parameters objects scripts build and
// read, events handed to scripts, and requests scripts fill in for the host to send.

#include <string>

#include "platform/core/object.h"
#include "platform/realtime/client.h"
#include "platform/reflect/registry.h"

namespace platform::realtime {

class EventObject;

// Registers every class below with the reflection registry; later calls do nothing more.
void RegisterClasses();

// "Realtime.Params". Scripts construct an empty one, or a copy of the object nested under a key of
// another parameters object or of an event (empty when there is none). Getters answer the fallbacks of
// Params; GetBytes answers nil when absent.
class ParamsObject : public Object {
public:
    static void Describe(reflect::ClassBuilder<ParamsObject>& c);
    ParamsObject() = default;
    explicit ParamsObject(Params p) : params(std::move(p)) {}
    ParamsObject(const ParamsObject* parent, const std::string& key);
    ParamsObject(const EventObject* event, const std::string& key);
    Params params;
};

// "Realtime.Event": a copy of an event, with its name (Type) and typed reads of its parameters.
class EventObject : public Object {
public:
    static void Describe(reflect::ClassBuilder<EventObject>& c);
    explicit EventObject(Event e) : event(std::move(e)) {}
    Event event;
};

// "Realtime.Request": what every request object turns into for Client::Send.
class RequestObject : public Object {
public:
    static void Describe(reflect::ClassBuilder<RequestObject>& c);
    virtual Request ToRequest() const = 0;
};

// "Realtime.LoginRequest". The password can be set but never read back by scripts.
class LoginRequestObject : public RequestObject {
public:
    static void Describe(reflect::ClassBuilder<LoginRequestObject>& c);
    Request ToRequest() const override { return request; }
    LoginRequest request;
};

// "Realtime.LogoutRequest".
class LogoutRequestObject : public RequestObject {
public:
    static void Describe(reflect::ClassBuilder<LogoutRequestObject>& c);
    Request ToRequest() const override { return LogoutRequest{}; }
};

// "Realtime.LeaveRoomRequest".
class LeaveRoomRequestObject : public RequestObject {
public:
    static void Describe(reflect::ClassBuilder<LeaveRoomRequestObject>& c);
    Request ToRequest() const override { return request; }
    LeaveRoomRequest request;
};

// "Realtime.ExtensionRequest": also constructed as (cmd, params[, room]); the params are copied.
class ExtensionRequestObject : public RequestObject {
public:
    static void Describe(reflect::ClassBuilder<ExtensionRequestObject>& c);
    ExtensionRequestObject() = default;
    ExtensionRequestObject(std::string cmd, ParamsObject* params, std::string room);
    Request ToRequest() const override { return request; }
    ExtensionRequest request;
};

// "Realtime.PublicMessageRequest".
class PublicMessageRequestObject : public RequestObject {
public:
    static void Describe(reflect::ClassBuilder<PublicMessageRequestObject>& c);
    Request ToRequest() const override { return request; }
    PublicMessageRequest request;
};

}  // namespace platform::realtime
