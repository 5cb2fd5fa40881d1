#include "host/startup/base.h"

#include "platform/reflect/registry.h"

#include <algorithm>

namespace Corvix {

void Base::Describe(platform::reflect::ClassBuilder<Base>& c) {
    c.Name("Base");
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
    Corvix::RaiseEvent(event, std::move(args));
}

void RaiseEvent(std::string_view event, ScriptArgs args) {
    auto* lua = ScriptCalls();
    if (lua == nullptr) return;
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
    RemoveMessage(this, MessageList());
    RegisterMessage(this, MessageList());
}

void AppView::OnMessage(const IMessage& message) {
    const auto& names = MessageList();
    if (std::find(names.begin(), names.end(), message.Name()) != names.end()) this->message = message.Body();
}

}  // namespace Corvix
