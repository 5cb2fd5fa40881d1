/*
 * Connects components to the shared facade, the message controller and Lua. A view's names go to
 * the controller, whose dispatch comes back through OnMessage(const IMessage&), while the
 * OnMessage forms that take an event name go the other way, through RaiseEvent into Lua. AppView
 * follows the first path: it subscribes itself on creation and then keeps the bodies sent to it.
 */
#include "host/startup/base.h"

#include "platform/reflect/registry.h"

#include <algorithm>

namespace Corvix {

void Base::Describe(platform::reflect::ClassBuilder<Base>& c) {
    using platform::Component;
    using V = const ScriptValue&;
    // The managers as scripts see them: their own classes, whatever class this folder knows them by.
    auto manager = [](std::string_view name) {
        // Each script read asks the facade again and bypasses the handles cached in Base. The
        // capture is a string_view, so the characters behind the name must outlive this
        // registration.
        return [name](const Base&) { return AppFacade::Instance()->GetManager<Component>(name); };
    };
    c.Name("Base")
        .Property("LuaManager", manager(ManagerName::Lua))
        .Property("ResManager", manager(ManagerName::Resource))
        .Property("NetManager", manager(ManagerName::Network))
        .Property("SoundManager", manager(ManagerName::Sound))
        .Property("TimerManager", manager(ManagerName::Timer))
        .Method("RegisterMessage",
                [](Base& b, View* view, const std::vector<std::string>& names) {
                    b.RegisterMessage(view, names);
                })
        .Method("RemoveMessage", [](Base& b, View* view,
                                    const std::vector<std::string>& names) { b.RemoveMessage(view, names); })
        .Method("OnMessage", [](Base& b, std::string event, V a1) { b.OnMessage(event, a1); })
        .Method("OnMessage", [](Base& b, std::string event, V a1, V a2) { b.OnMessage(event, a1, a2); })
        .Method("OnMessage",
                [](Base& b, std::string event, V a1, V a2, V a3) { b.OnMessage(event, a1, a2, a3); })
        .Method("OnMessage", [](Base& b, std::string event, V a1, V a2, V a3, V a4) {
            b.OnMessage(event, a1, a2, a3, a4);
        });
}
void Manager::Describe(platform::reflect::ClassBuilder<Manager>& c) {
    c.Name("Manager").Base<Base>();
}
void View::Describe(platform::reflect::ClassBuilder<View>& c) {
    c.Name("View").Base<Base>();
}

AppFacade* Base::facade() {
    if (m_Facade == nullptr) m_Facade = AppFacade::Instance();
    return m_Facade;
}

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
    Controller::Instance()->RegisterViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
    Controller::Instance()->RemoveViewCommand(view, names);
}

void Base::RaiseEvent(std::string_view event, ScriptArgs args) {
    // The qualifier selects the free function; a bare RaiseEvent would find this member again and
    // recurse without end.
    Corvix::RaiseEvent(event, std::move(args));
}

void RaiseEvent(std::string_view event, ScriptArgs args) {
    auto* lua = ScriptCalls();
    if (lua == nullptr) return;
    // The event name goes in front, so RaiseEvent("x", {1, 2}) arrives in Lua as OnEvent("x", 1,
    // 2).
    args.insert(args.begin(), ScriptValue(std::string(event)));
    lua->CallGlobal("PGame", "OnEvent", args);
}

const std::vector<std::string>& AppView::MessageList() {
    static const std::vector<std::string> names = {
        std::string(NotiConst::UPDATE_MESSAGE), std::string(NotiConst::UPDATE_EXTRACT),
        std::string(NotiConst::UPDATE_DOWNLOAD), std::string(NotiConst::UPDATE_PROGRESS)};
    return names;
}

void AppView::OnCreate() {
    // Removal has to come first, since the other order would leave the view listening to nothing.
    // On a first creation the controller has no entry yet and the removal does nothing.
    RemoveMessage(this, MessageList());
    RegisterMessage(this, MessageList());
}

void AppView::OnMessage(const IMessage& message) {
    const auto& names = MessageList();
    // The parameter hides the member, hence this->. Any other name leaves the last recorded body
    // in place.
    if (std::find(names.begin(), names.end(), message.Name()) != names.end()) this->message = message.Body();
}

}  // namespace Corvix
