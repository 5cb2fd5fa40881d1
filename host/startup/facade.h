#pragma once
// The facade: owns the command controller and the process-wide registry of managers by name.

#include <any>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace Corvix {

class Facade {
public:
    virtual ~Facade() = default;

    virtual void RegisterCommand(std::string_view messageName, CommandClass commandType);
    void RemoveCommand(std::string_view messageName);
    bool HasCommand(std::string_view messageName);
    void RegisterMultiCommand(CommandClass commandType, const std::vector<std::string>& names);
    void RemoveMultiCommand(const std::vector<std::string>& names);
    // Runs the command class registered for the name, or else every view listening to it; returns
    // after every receiver has run. An unknown name is dropped.
    void SendMessageCommand(std::string_view messageName, std::any body = {});

    // Registers the object under the name unless the name is taken (the first registration wins).
    void AddManager(std::string_view name, platform::Object* manager);
    // When the name is registered, answers that manager as T. Otherwise adds a new T to the managers'
    // scene object (its creation hook runs at once), registers it and answers nullptr.
    template <class T>
    T* AddManager(std::string_view name) {
        if (auto* existing = GetManagerObject(name)) return CastManager<T>(name, existing);
        if (auto* host = AppGameManager()) AddManager(name, host->AddComponent<T>());
        return nullptr;
    }
    // The manager registered under the name as T; nullptr when the name is not registered (or its
    // object is destroyed). A registered object of another class is a programming error: logged, nullptr.
    template <class T>
    T* GetManager(std::string_view name) {
        auto* manager = GetManagerObject(name);
        return manager ? CastManager<T>(name, manager) : nullptr;
    }
    // The object registered under the name, whatever its class; nullptr when none (or destroyed).
    platform::Object* GetManagerObject(std::string_view name);
    // Destroys the manager when it is a scene component and removes the name.
    void RemoveManager(std::string_view name);
    // The scene object named "GameManager" that carries every manager; found among the loaded objects
    // whenever the cached one is empty or destroyed.
    platform::SceneObject* AppGameManager();

protected:
    Facade() = default;
    // Obtains the controller. Called once right after construction (not from the constructor, so the
    // derived facade's version runs).
    virtual void InitFramework();

    IController* m_controller = nullptr;
    static inline platform::Handle<platform::SceneObject> m_GameManager;
    static inline std::map<std::string, platform::Handle<platform::Object>, std::less<>> m_Managers;

private:
    template <class T>
    static T* CastManager(std::string_view name, platform::Object* manager) {
        if (auto* typed = dynamic_cast<T*>(manager)) return typed;
        platform::LogError("manager \"" + std::string(name) + "\" is not of the class asked for");
        return nullptr;
    }
};

class AppFacade : public Facade {
public:
    // The process-wide facade, created on first read (on the main thread, during start-up).
    static AppFacade* Instance();
    // Ends the process-wide facade, the controller and the manager registry (clean shutdown and
    // tests); the next Instance read starts afresh.
    static void ReleaseInstance();

    // Sends "StartUp" with no body, then removes that command name.
    void StartUp();

protected:
    void InitFramework() override;

private:
    static inline AppFacade* _instance = nullptr;
};

}  // namespace Corvix
