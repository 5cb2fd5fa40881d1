#pragma once
// Runs the host: checks the configuration files, assembles the start scene and drives the frame loop.

#include <string>

#include "app/command_line.h"

namespace Corvix::app {

// The start scene: the object with the start-up component and the object named "GameManager" that
// will carry every manager.
void BuildStartScene();

// Runs until the frame count is reached or a quit is requested; answers the process exit code.
// Every folder and file is made absolute first. A bad one (a missing content, application data or scripts
// folder, a content folder without its main bundle, a malformed or unreadable profile, settings or template
// file) stops before anything runs, with one line on stderr naming it and the problem (exit code 1). A
// missing data folder is created, with a line saying so. A script start that stops ends the run with
// exit code 1 and one line giving the reason.
int RunHost(const RunOptions& options, const Defaults& defaults);

}  // namespace Corvix::app
