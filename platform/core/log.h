#pragma once
// The engine's log stream: every log line of the engine and of the host passes here, and the attached
// handlers (the log writer, the stderr echo of the executable, tests) each receive it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogType { Error, Assert, Warning, Log, Exception };

// "Error", "Assert", "Warning", "Log" or "Exception".
std::string_view ToString(LogType type);

// text, stack trace (empty except for Error and Exception), type.
using LogHandler = std::function<void(std::string_view text, std::string_view stackTrace, LogType type)>;
using LogHandlerId = std::uint64_t;

class LogStream {
public:
    // Handlers receive lines in attachment order. Attaching or detaching inside a handler is allowed.
    static LogHandlerId Attach(LogHandler handler);
    static void Detach(LogHandlerId id);
    // Delivers one line to every handler. A handler that logs while handling a line does not receive
    // its own line again (no re-entry); the other handlers do. A handler that throws is detached from
    // this delivery and its failure goes to the others as an Exception line.
    static void Write(LogType type, std::string_view text);
    // Same, with a stack trace supplied by the caller (for exceptions caught at a hook boundary).
    static void Write(LogType type, std::string_view text, std::string_view stackTrace);
};

void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);
void LogAssert(std::string_view text);
void LogException(std::string_view text);

// The current native stack as text, one frame per line.
std::string CaptureStackTrace(int skipFrames = 1);

}  // namespace platform
