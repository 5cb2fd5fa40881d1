#pragma once
// Runs the host: checks the configuration files, assembles the start scene and drives the frame loop.

#include <string>

#include "app/command_line.h"

namespace Corvix::app {

// The start scene: the object with the start-up component and the object named "GameManager" that
// will carry every manager.
void BuildStartScene();

// Runs until the frame count is reached or a quit is requested; answers the process exit code.
// A malformed profile, settings or template file stops before anything runs, with one line on stderr
// naming the file and the problem (exit code 1).
int RunHost(const RunOptions& options, const Defaults& defaults);

}  // namespace Corvix::app
