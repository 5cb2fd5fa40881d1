#pragma once
// LuaHelper: the managers by their registry names for scripts, and two relays that hand host data to a
// Lua function. Static; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/reflect/fwd.h"

class NetManager;

namespace Corvix {

class GameManager;
class LuaManager;
class PanelManager;
class ResourceManager;
class SoundManager;

class LuaHelper : public platform::Object {
public:
    LuaHelper() = delete;

    // The full name of the registered host class `classname` ("Corvix.Util"); nothing when the host has no
    // class of that name.
    static std::optional<std::string> GetType(const std::string& classname);
    // The managers registered as "PanelManager", "ResourceManager", "NetworkManager", "SoundManager",
    // "GameManager" and "LuaManager"; nullptr while one is not registered.
    static PanelManager* GetPanelManager();
    static ResourceManager* GetResManager();
    static ::NetManager* GetNetManager();
    static SoundManager* GetSoundManager();
    static GameManager* GetGameManager();
    static LuaManager* GetLuaManager();
    // Calls `func` (when given) with the bytes as one Lua string, then logs the warning
    // "OnCallLuaFunc length:>>" + the byte count. An error in `func` is logged.
    static void OnCallLuaFunc(const std::vector<std::uint8_t>& data, const platform::lua::Function& func);
    // Logs the warning "OnJsonCallback data:>>" + data + " lenght:>>" + its length, then calls `func` (when
    // given) with the text. An error in `func` is logged.
    static void OnJsonCallFunc(const std::string& data, const platform::lua::Function& func);

    static void Describe(platform::reflect::ClassBuilder<LuaHelper>& c);
};

}  // namespace Corvix
