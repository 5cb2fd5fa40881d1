#pragma once
// The component bases of the host: Base (managers and views), Manager and View, and AppView.

#include <string>
#include <string_view>
#include <vector>

#include "host/startup/controller.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/script_calls.h"
#include "platform/core/component.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

class IManager {
public:
    virtual ~IManager() = default;
};

// Caches the facade and the five most used managers, looking each up again whenever its cached value is
// empty or destroyed. The managers' classes live in folders built on this one, so a caller names the class
// it includes: ResManager<ResourceManager>(). A registered manager of another class reads as nullptr (and
// the facade logs it).
class Base : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<Base>& c);

    AppFacade* facade();
    template <class T>
    T* LuaManager() {
        return Cached<T>(m_LuaMgr, ManagerName::Lua);
    }
    template <class T>
    T* ResManager() {
        return Cached<T>(m_ResMgr, ManagerName::Resource);
    }
    template <class T>
    T* NetManager() {
        return Cached<T>(m_NetMgr, ManagerName::Network);
    }
    template <class T>
    T* SoundManager() {
        return Cached<T>(m_SoundMgr, ManagerName::Sound);
    }
    template <class T>
    T* TimerManager() {
        return Cached<T>(m_TimerMgr, ManagerName::Timer);
    }

    void RegisterMessage(IView* view, const std::vector<std::string>& names);
    void RemoveMessage(IView* view, const std::vector<std::string>& names);

    // The event call into Lua: PGame.OnEvent(event, args...) with one to four arguments. Nothing happens
    // while Lua has no PGame.OnEvent.
    template <class... Args>
    void OnMessage(std::string_view event, Args&&... args) {
        static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 4,
                      "the event call takes one to four arguments");
        RaiseEvent(event, ScriptArgs{ScriptValue(std::forward<Args>(args))...});
    }

private:
    void RaiseEvent(std::string_view event, ScriptArgs args);
    template <class T>
    T* Cached(platform::Handle<platform::Object>& cache, std::string_view name) {
        if (!cache) cache = facade()->GetManager<T>(name);
        return static_cast<T*>(cache.Get());
    }

    AppFacade* m_Facade = nullptr;
    platform::Handle<platform::Object> m_LuaMgr;
    platform::Handle<platform::Object> m_ResMgr;
    platform::Handle<platform::Object> m_NetMgr;
    platform::Handle<platform::Object> m_SoundMgr;
    platform::Handle<platform::Object> m_TimerMgr;
};

// Every long-lived service of the host derives from Manager and lives on the "GameManager" object.
class Manager : public Base, public IManager {
public:
    static void Describe(platform::reflect::ClassBuilder<Manager>& c);
};

// A receiver of named messages; concrete views override OnMessage.
class View : public Base, public IView {
public:
    static void Describe(platform::reflect::ClassBuilder<View>& c);

    using Base::OnMessage;
    void OnMessage(const IMessage& message) override { (void)message; }
};

// Records the body of the last update message it heard.
class AppView : public View {
public:
    using View::OnMessage;
    void OnMessage(const IMessage& message) override;
    static const std::vector<std::string>& MessageList();

    std::any message;

protected:
    void OnCreate() override;
};

}  // namespace Corvix
