/*
 * Forwards commands by name to the controller and keeps manager handles in a static map.
 * AppFacade::Instance builds the facade and then calls InitFramework, which has to set
 * m_controller before a command method is used. The derived version also registers the start-up
 * command, which StartUp sends and then removes.
 */
#include "host/startup/facade.h"

#include "host/startup/commands.h"
#include "host/startup/noti_const.h"

namespace Corvix {

void Facade::InitFramework() {
    if (m_controller == nullptr) m_controller = Controller::Instance();
}

void Facade::RegisterCommand(std::string_view messageName, CommandClass commandType) {
    m_controller->RegisterCommand(messageName, commandType);
}

void Facade::RemoveCommand(std::string_view messageName) {
    m_controller->RemoveCommand(messageName);
}

bool Facade::HasCommand(std::string_view messageName) {
    return m_controller->HasCommand(messageName);
}

void Facade::RegisterMultiCommand(CommandClass commandType, const std::vector<std::string>& names) {
    for (const auto& name : names) RegisterCommand(name, commandType);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& names) {
    for (const auto& name : names) RemoveCommand(name);
}

void Facade::SendMessageCommand(std::string_view messageName, std::any body) {
    m_controller->ExecuteCommand(Message(std::string(messageName), std::move(body)));
}

void Facade::AddManager(std::string_view name, platform::Object* manager) {
    if (m_Managers.contains(name)) return;
    m_Managers.emplace(std::string(name), manager);
}

platform::Object* Facade::GetManagerObject(std::string_view name) {
    auto it = m_Managers.find(name);
    return it == m_Managers.end() ? nullptr : it->second.Get();
}

void Facade::RemoveManager(std::string_view name) {
    auto it = m_Managers.find(name);
    if (it == m_Managers.end()) return;
    // A manager that is no component, or whose handle is already empty, fails the cast and only
    // loses its entry.
    if (auto* component = dynamic_cast<platform::Component*>(it->second.Get())) platform::Destroy(component);
    m_Managers.erase(it);
}

platform::SceneObject* Facade::AppGameManager() {
    if (!m_GameManager) m_GameManager = platform::SceneObject::Find(ManagerName::Game);
    return m_GameManager.Get();
}

AppFacade* AppFacade::Instance() {
    if (_instance == nullptr) {
        _instance = new AppFacade();
        // _instance is set by now, so an Instance call made during initialisation gets this object
        // instead of building a second one.
        _instance->InitFramework();
    }
    return _instance;
}

void AppFacade::ReleaseInstance() {
    delete _instance;
    _instance = nullptr;
    // The registry is static and outlives the deleted facade, so it is emptied by hand. Unlike
    // RemoveManager, this calls no Destroy on the managers.
    m_Managers.clear();
    m_GameManager.Reset();
    Controller::ReleaseInstance();
}

void AppFacade::InitFramework() {
    // The base version goes first because RegisterCommand needs the controller it obtains.
    Facade::InitFramework();
    RegisterCommand(NotiConst::START_UP, CommandClass::Of<StartUpCommand>());
}

void AppFacade::StartUp() {
    SendMessageCommand(NotiConst::START_UP);
    // The command has finished when SendMessageCommand returns, so its name can go; a second
    // StartUp finds no command under it.
    RemoveMultiCommand({std::string(NotiConst::START_UP)});
}

}  // namespace Corvix
