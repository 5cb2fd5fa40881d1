#pragma once
// Cleaning of downloaded resources: the hot-update folders of older application versions and the
// folders of older content-class versions (data folder + class + "_" + version). Deletion stays inside
// the data folder: symbolic links are removed as links, never followed. Main thread only.

namespace Corvix {

// Start-up clearing. Creates this version's hot-update folder; when it had to be created (first start of
// this application version) empties every file below the stream folder. Then deletes, for each content
// class at version v, the folders of versions v-1 down to v-10 (never below 1). A version that is not a
// whole number is skipped with a warning. Does nothing more when the data folder does not exist.
void CheckClearCache();

// On-demand clearing. With restart, deletes every file below the data folder (folders stay), marks the
// pipeline as restarting and runs its start-up steps again (nothing when no pipeline is registered).
// Without restart, deletes every file below the data folder except under the current content-class
// folders.
void ClearCache(bool restart = true);

}  // namespace Corvix
