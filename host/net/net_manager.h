#pragma once
// The network manager: the game-server session and the queue of HTTP API calls.

#include "host/startup/base.h"

// Scripts reach it as the global class NetManager.
class NetManager : public Corvix::Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<NetManager>& c);
};
