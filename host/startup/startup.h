#pragma once
// The start-up sequence and the host's common base: the start-up component (main.h), the facade and its
// manager registry (facade.h), the command controller and commands (controller.h, commands.h), the component
// bases (base.h), the configuration (app_const.h), the utilities (util.h, string_parser.h, address.h), the
// main-thread queue and the timers (event_processor.h, coroutine_agent.h, timer_manager.h).

namespace Corvix::startup {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::startup
