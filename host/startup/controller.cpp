/*
 * Holds the process-wide message table and dispatches through it. Registration fills a map of
 * command classes and an ordered list of views; ExecuteCommand looks a name up in the commands
 * first and in the views only when none matches. One mutex guards both tables, and a separate
 * static one guards creation and release of the instance.
 */
#include "host/startup/controller.h"

#include <algorithm>
#include <optional>

namespace Corvix {

std::atomic<Controller*> Controller::m_instance{nullptr};
std::mutex Controller::m_staticSyncRoot;

Controller* Controller::Instance() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees a fully built controller, without taking the lock.
    Controller* instance = m_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        std::lock_guard lock(m_staticSyncRoot);
        // Another thread may have created the instance while this one waited for the lock, so it
        // is read again; the mutex already gives the ordering, so relaxed is enough.
        instance = m_instance.load(std::memory_order_relaxed);
        if (instance == nullptr) {
            instance = new Controller();
            m_instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

void Controller::ReleaseInstance() {
    std::lock_guard lock(m_staticSyncRoot);
    // Pointers obtained from Instance() earlier dangle after this.
    delete m_instance.exchange(nullptr);
}

Controller::Controller() {
    // During construction this virtual call runs Controller's own version, even when a derived
    // class overrides it.
    InitializeController();
}

void Controller::InitializeController() {
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

void Controller::RegisterCommand(std::string_view messageName, CommandClass commandType) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.insert_or_assign(std::string(messageName), commandType);
}

// Call with m_syncRoot held. The returned pointer goes stale once an entry is added to the vector.
Controller::ViewEntry* Controller::FindView(IView* view) {
    auto it = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(),
                           [view](const ViewEntry& e) { return e.view == view; });
    return it == m_viewCmdMap.end() ? nullptr : &*it;
}

void Controller::RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    if (view == nullptr) return;
    std::lock_guard lock(m_syncRoot);
    ViewEntry* entry = FindView(view);
    if (entry == nullptr) {
        // A view that is no engine object gives null here. engineObject records that, so dispatch
        // can tell a handle that was never set from one whose object was destroyed.
        auto* object = dynamic_cast<platform::Object*>(view);
        entry = &m_viewCmdMap.emplace_back(ViewEntry{view, object, object != nullptr, {}});
    }
    for (const auto& name : commandNames) {
        if (std::find(entry->names.begin(), entry->names.end(), name) == entry->names.end()) {
            entry->names.push_back(name);
        }
    }
}

void Controller::ExecuteCommand(const IMessage& message) {
    std::optional<CommandClass> command;
    // Receivers are copied so the lock can be released before they run. The mutex is not
    // recursive, so a receiver that registers or removes names would otherwise lock up.
    std::vector<ViewEntry> views;
    {
        std::lock_guard lock(m_syncRoot);
        if (auto it = m_commandMap.find(message.Name()); it != m_commandMap.end()) {
            command = it->second;
        } else {
            for (const auto& entry : m_viewCmdMap) {
                if (std::find(entry.names.begin(), entry.names.end(), message.Name()) != entry.names.end()) {
                    views.push_back({entry.view, entry.liveness, entry.engineObject, {}});
                }
            }
        }
    }
    if (command) command->Create()->Execute(message);
    for (const auto& receiver : views) {
        // A destroyed view would be a dangling receiver: it hears nothing more.
        if (receiver.engineObject && !receiver.liveness) continue;
        // Dispatch works from the copied list, so a live view removed by an earlier receiver still
        // gets this message.
        receiver.view->OnMessage(message);
    }
}

void Controller::RemoveCommand(std::string_view messageName) {
    std::lock_guard lock(m_syncRoot);
    if (auto it = m_commandMap.find(std::string(messageName)); it != m_commandMap.end())
        m_commandMap.erase(it);
}

void Controller::RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) {
    std::lock_guard lock(m_syncRoot);
    ViewEntry* entry = FindView(view);
    if (entry == nullptr) return;
    for (const auto& name : commandNames) {
        auto it = std::find(entry->names.begin(), entry->names.end(), name);
        // Registration keeps names unique within an entry, so erasing one match is enough.
        if (it != entry->names.end()) entry->names.erase(it);
    }
}

bool Controller::HasCommand(std::string_view messageName) {
    std::lock_guard lock(m_syncRoot);
    return m_commandMap.contains(std::string(messageName));
}

}  // namespace Corvix
