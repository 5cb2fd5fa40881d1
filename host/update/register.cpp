/*
 * Enters the update's classes in the class registry.
 */
#include "host/update/download_manager.h"
#include "host/update/game_manager.h"
#include "host/update/http_downloader.h"
#include "host/update/load_download_ui.h"
#include "host/update/records.h"
#include "host/update/update.h"
#include "platform/reflect/registry.h"

namespace Corvix::update {

void RegisterClasses() {
    using platform::reflect::Register;
    // The leading :: picks types of the global namespace; the unqualified ones below are found in
    // Corvix.
    Register<::HttpDownloader>();
    Register<::DownloadManager>();
    Register<Uab>();
    Register<PackDownloadSetting>();
    Register<GameManager>();
    Register<LoadDownloadUI>();
}

}  // namespace Corvix::update
