#pragma once
// The resource update: the file lists and their records (file_lists.h, records.h), the download job and the
// scheduler (http_downloader.h, download_manager.h), the update pipeline (game_manager.h), cache clearing
// (cache_clearing.h) and the download screen's loader (load_download_ui.h).

namespace Corvix::update {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::update
