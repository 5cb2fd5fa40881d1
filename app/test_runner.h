#pragma once
// `corvix test`: runs each test file of a folder in a child host of its own and reports the results.

#include <filesystem>

#include "app/command_line.h"

namespace Corvix::app {

// Runs every "*_test.lua" in the folder (in name order) through `program` (the corvix executable) and
// prints one line per test and "N passed, M failed". A file whose host ends before its tests do counts as
// one failure, with the path of that host's output. With updateSnapshots, a line "updated FILE" before the
// summary names each reference picture under the folder's "snapshots" that the run wrote. Answers the exit
// code: 0 when everything passed, 1 otherwise (also for a missing folder or an unwritable JUnit file, with
// one line on stderr).
int RunTests(const TestOptions& options, const std::filesystem::path& program);

}  // namespace Corvix::app
