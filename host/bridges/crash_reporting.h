#pragma once
// The game manager's use of the crash-report service. Main thread.

#include <string>

namespace crash_reporting {

// Starts crash reporting under the deployment's Android identifier; without one nothing starts (logged).
void Start();
// The player the reports name from now on.
void SetUserID(const std::string& userID);

}  // namespace crash_reporting
