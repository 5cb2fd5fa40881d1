#pragma once
// The diagnostics: the log writer and its zip archive (log_writer.h, zip_utility.h), the start-up trace
// (startup_trace.h) and the frame-rate read-out (fps_watcher.h).

namespace Corvix::diag {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::diag
