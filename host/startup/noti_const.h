#pragma once
// The names that travel through the facade: message names and the registry names of the managers.

#include <string_view>

namespace Corvix {

struct NotiConst {
    static constexpr std::string_view START_UP = "StartUp";
    static constexpr std::string_view DISPATCH_MESSAGE = "DispatchMessage";
    static constexpr std::string_view UPDATE_MESSAGE = "UpdateMessage";
    static constexpr std::string_view UPDATE_EXTRACT = "UpdateExtract";
    static constexpr std::string_view UPDATE_DOWNLOAD = "UpdateDownload";
    static constexpr std::string_view UPDATE_PROGRESS = "UpdateProgress";
    static constexpr std::string_view UPDATE_VERIFY = "UpdateVerify";
    static constexpr std::string_view UPDATE_READY = "UpdateReady";
    static constexpr std::string_view UPDATE_START = "UpdateStart";
    static constexpr std::string_view UPDATE_DOWN_BYTES = "UpdateDownBytes";
    static constexpr std::string_view UPDATE_FINISH = "UpdateFinish";
    static constexpr std::string_view UPDATE_FAIL = "UpdateFail";
    static constexpr std::string_view UPDATE_NOTREQUIRED = "UpdateNotRequired";
    static constexpr std::string_view RES_VERIFY = "OnResVerify";
};

struct ManagerName {
    static constexpr std::string_view Lua = "LuaManager";
    static constexpr std::string_view Panel = "PanelManager";
    static constexpr std::string_view Sound = "SoundManager";
    // The timer manager's registry name differs from its class name on purpose: scripts look it up so.
    static constexpr std::string_view Timer = "TimeManager";
    static constexpr std::string_view Network = "NetworkManager";
    static constexpr std::string_view Resource = "ResourceManager";
    static constexpr std::string_view Game = "GameManager";
    static constexpr std::string_view Thread = "ThreadManager";
    static constexpr std::string_view ObjectPool = "ObjectPoolManager";
};

}  // namespace Corvix
