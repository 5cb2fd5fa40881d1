#include "host/update/game_manager.h"

#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace Corvix {

void GameManager::OnCreate() {
    Owner()->MarkSurviveSceneLoad();
    Util::SetAssetsVersion(platform::Application::Version());
    Util::InitDataPath();
    LogWriter::AttachToLogStream();
    platform::Application::SetScreenNeverSleeps(true);
    platform::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    S_PauseStamp = platform::Time::RealTimeSinceStartup();
}

void GameManager::Describe(platform::reflect::ClassBuilder<GameManager>& c) {
    c.Name("Corvix.GameManager").Base<Manager>().StaticField("S_PauseStamp", &GameManager::S_PauseStamp);
}

}  // namespace Corvix
