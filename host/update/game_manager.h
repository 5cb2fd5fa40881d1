#pragma once
// The game manager: added last at start-up, it prepares the process and runs the update pipeline.

#include <functional>
#include <string>

#include "host/startup/base.h"
#include "platform/core/routine.h"

namespace Corvix {

class GameManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<GameManager>& c);

    // Called once when a post or probe ends: "success" or the error text, then the response text.
    using PostCallback = std::function<void(std::string result, std::string text)>;

    // Posts the ASCII bytes of `strData` to `url`. When it ends, `onPost` (may be empty) hears "success"
    // or the error text, then the response text, and is released.
    void PostData(std::string url, std::string strData, PostCallback onPost);
    // Requests `url` with GET, sent over HTTPS unless its host is local (see SecureAddress). When it
    // ends, `onPost` hears "success" and the response text, or the error text and "", and is released.
    void Ping(std::string url, PostCallback onPost);

    // Real time since start-up at the last pause (set at creation).
    static inline double S_PauseStamp = 0;

protected:
    // Keeps the managers' object across scene loads, keeps the screen awake and sets the target frame
    // rate, then stamps the pause time.
    void OnCreate() override;

private:
    platform::Routine PostRun(std::string url, std::string strData, PostCallback onPost);
    platform::Routine PingRun(std::string url, PostCallback onPost);
};

}  // namespace Corvix
