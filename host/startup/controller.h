#pragma once
// The command controller: maps message names to command classes and to listening views, and
// dispatches messages to them. Its maps are guarded by a lock so registration and dispatch may come
// from any thread; receivers run outside the lock, on the sending thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "host/startup/message.h"
#include "platform/core/object.h"

namespace Corvix {

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute(const IMessage& message) = 0;
};

class IView {
public:
    virtual ~IView() = default;
    virtual void OnMessage(const IMessage& message) = 0;
};

// A command class: a fresh command object is created for each message it handles and dropped after.
class CommandClass {
public:
    template <class T>
    static CommandClass Of() {
        static_assert(std::is_base_of_v<ICommand, T> && std::is_default_constructible_v<T>,
                      "a command class implements ICommand and has a parameterless constructor");
        return CommandClass(
            +[]() -> std::unique_ptr<ICommand> { return std::make_unique<T>(); }, typeid(T));
    }
    std::unique_ptr<ICommand> Create() const { return factory_(); }
    const std::type_info& Type() const { return *type_; }

private:
    using Factory = std::unique_ptr<ICommand> (*)();
    CommandClass(Factory factory, const std::type_info& type) : factory_(factory), type_(&type) {}
    Factory factory_;
    const std::type_info* type_;
};

class IController {
public:
    virtual ~IController() = default;
    virtual void RegisterCommand(std::string_view messageName, CommandClass commandType) = 0;
    virtual void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual void ExecuteCommand(const IMessage& message) = 0;
    virtual void RemoveCommand(std::string_view messageName) = 0;
    virtual void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) = 0;
    virtual bool HasCommand(std::string_view messageName) = 0;
};

class Controller : public IController {
public:
    // The process-wide controller, created on first read.
    static Controller* Instance();
    // Drops the process-wide controller (clean shutdown and tests); the next read creates a new one.
    static void ReleaseInstance();

    // A later registration for the same name replaces the earlier one.
    void RegisterCommand(std::string_view messageName, CommandClass commandType) override;
    // Adds each name the view does not list yet. A view that is an engine object is skipped by dispatch
    // once destroyed (its entry stays, as for a view that never removed its names).
    void RegisterViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    // A name with a command class runs a new instance of it and reaches no view; otherwise every view
    // listing the name gets the message, in registration order. Nothing happens for an unknown name.
    void ExecuteCommand(const IMessage& message) override;
    void RemoveCommand(std::string_view messageName) override;
    // Removes the given names from the view's list; the view's entry stays even when its list empties.
    void RemoveViewCommand(IView* view, const std::vector<std::string>& commandNames) override;
    bool HasCommand(std::string_view messageName) override;

protected:
    Controller();
    virtual void InitializeController();

private:
    struct ViewEntry {
        IView* view;
        platform::Handle<platform::Object> liveness;  // set when the view is an engine object
        bool engineObject;
        std::vector<std::string> names;
    };
    ViewEntry* FindView(IView* view);

    std::mutex m_syncRoot;
    std::unordered_map<std::string, CommandClass> m_commandMap;
    std::vector<ViewEntry> m_viewCmdMap;  // in registration order, which is the dispatch order

    static std::atomic<Controller*> m_instance;
    static std::mutex m_staticSyncRoot;
};

}  // namespace Corvix
