/*
 * Keeps the list of attached handlers and delivers each line to them in turn. The Log functions
 * call the two-argument Write, which adds a stack trace for Error and Exception and passes the
 * line to the three-argument Write, where delivery happens. g_mutex guards the list, the ids and
 * the detached flags, but is not held while a handler runs, so a handler can log, attach or detach
 * without a deadlock.
 */
#include "platform/core/log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kHandlerFailed = "A log handler failed: ";

struct Entry {
    LogHandlerId id;
    LogHandler handler;
    bool detached = false;  // guarded by g_mutex
};

std::mutex g_mutex;
// Shared ownership keeps a handler alive for a delivery in progress after Detach has removed it
// from the list.
std::vector<std::shared_ptr<Entry>> g_handlers;
LogHandlerId g_next_id = 1;
// The handlers this thread is inside of: they do not receive the lines they log themselves.
thread_local std::vector<const Entry*> t_busy;

std::string Demangle(const char* line) {
    // backtrace_symbols gives "binary(mangled+0x1f) [0x...]".
    std::string text(line);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // A frame without a symbol name reads "binary(+0x1f)" and is returned as it is. Otherwise
    // "app(_ZN1A3runEv+0x1f)" becomes "app(A::run()+0x1f)".
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !plain) return text;
    return text.substr(0, open + 1) + plain.get() + text.substr(plus);
}

bool IsDetached(const Entry& e) {
    std::lock_guard lock(g_mutex);
    return e.detached;
}

}  // namespace

std::string_view ToString(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

LogHandlerId LogStream::Attach(LogHandler handler) {
    std::lock_guard lock(g_mutex);
    // Ids count up, so a Detach with an old id finds nothing instead of removing a newer handler.
    const LogHandlerId id = g_next_id++;
    g_handlers.push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
    return id;
}

void LogStream::Detach(LogHandlerId id) {
    std::lock_guard lock(g_mutex);
    const auto it =
        std::find_if(g_handlers.begin(), g_handlers.end(), [id](const auto& e) { return e->id == id; });
    if (it == g_handlers.end()) return;
    (*it)->detached = true;  // a delivery in progress skips it from now on
    g_handlers.erase(it);
}

void LogStream::Write(LogType type, std::string_view text) {
    const bool traced = type == LogType::Error || type == LogType::Exception;
    // Skips the frames of CaptureStackTrace and of this function when neither is inlined.
    Write(type, text, traced ? CaptureStackTrace(2) : std::string());
}

void LogStream::Write(LogType type, std::string_view text, std::string_view stackTrace) {
    std::vector<std::shared_ptr<Entry>> handlers;
    {
        std::lock_guard lock(g_mutex);
        // Delivery walks a copy, so a handler attached meanwhile first hears the next line.
        handlers = g_handlers;
    }
    for (const auto& e : handlers) {
        // Detachment is checked right before each call because an earlier handler may have
        // detached this one.
        if (std::find(t_busy.begin(), t_busy.end(), e.get()) != t_busy.end() || IsDetached(*e)) continue;
        t_busy.push_back(e.get());
        std::string failure;
        try {
            e->handler(text, stackTrace, type);
        } catch (const std::exception& ex) {
            failure = std::string(kHandlerFailed) + ex.what();
        } catch (...) {
            failure = std::string(kHandlerFailed) + "unknown exception";
        }
        // Still marked busy: the failing handler does not hear about its own failure.
        if (!failure.empty()) Write(LogType::Exception, failure, CaptureStackTrace(1));
        t_busy.pop_back();
    }
}

void Log(std::string_view text) {
    LogStream::Write(LogType::Log, text);
}
void LogWarning(std::string_view text) {
    LogStream::Write(LogType::Warning, text);
}
void LogError(std::string_view text) {
    LogStream::Write(LogType::Error, text);
}
void LogAssert(std::string_view text) {
    LogStream::Write(LogType::Assert, text);
}
void LogException(std::string_view text) {
    LogStream::Write(LogType::Exception, text);
}

std::string CaptureStackTrace(int skipFrames) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols returns one allocated block that holds the strings too, so a single free
    // releases everything.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols) return {};
    std::string out;
    // A negative skip counts as 0, and a skip of count or more gives an empty text.
    for (int i = std::max(skipFrames, 0); i < count; ++i) {
        out += Demangle(symbols.get()[i]);
        out += '\n';
    }
    return out;
}

}  // namespace platform
