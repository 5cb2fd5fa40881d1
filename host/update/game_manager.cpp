#include "host/update/game_manager.h"

#include <utility>

#include "host/diag/ascii.h"
#include "host/diag/log_writer.h"
#include "host/startup/address.h"
#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/web/web_request.h"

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

void GameManager::PostData(std::string url, std::string strData, PostCallback onPost) {
    StartRoutine(PostRun(std::move(url), std::move(strData), std::move(onPost)));
}

platform::Routine GameManager::PostRun(std::string url, std::string strData, PostCallback onPost) {
    constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
    auto request =
        platform::web::WebRequest::Post(std::move(url), AsciiBytes(strData), std::string(kFormContentType));
    request->Send();
    co_await *request;
    if (!onPost) co_return;
    const std::string_view error = request->Error();
    std::exchange(onPost, nullptr)(error.empty() ? "success" : std::string(error),
                                   std::string(request->Text()));
}

void GameManager::Ping(std::string url, PostCallback onPost) {
    StartRoutine(PingRun(SecureAddress(std::move(url)), std::move(onPost)));
}

platform::Routine GameManager::PingRun(std::string url, PostCallback onPost) {
    auto request = platform::web::WebRequest::Get(std::move(url));
    request->Send();
    co_await *request;
    if (!onPost) co_return;
    const std::string_view error = request->Error();
    if (error.empty())
        std::exchange(onPost, nullptr)("success", std::string(request->Text()));
    else
        std::exchange(onPost, nullptr)(std::string(error), std::string());
}

void GameManager::Describe(platform::reflect::ClassBuilder<GameManager>& c) {
    c.Name("Corvix.GameManager")
        .Base<Manager>()
        .StaticField("S_PauseStamp", &GameManager::S_PauseStamp)
        .Method("PostData", &GameManager::PostData)
        .Method("Ping", &GameManager::Ping);
}

}  // namespace Corvix
