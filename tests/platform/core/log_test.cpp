/*
 * Checks how log lines reach attached handlers: which severities carry a stack trace, what happens
 * when a handler logs or throws during a delivery, and what a detach does in the middle of one.
 * LogCapture collects what was written, while handlers attached by hand are removed with the id
 * that Attach returned. A line logged from inside a handler goes to the other handlers but not
 * back to the one that wrote it.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/engine_fixture.h"

namespace platform {
namespace {

using Corvix::test::LogCapture;

TEST(LogStream, TracesOnlyForErrorsAndExceptions) {
    const struct {
        void (*write)(std::string_view);
        LogType type;
        bool traced;
    } cases[] = {
        {Log, LogType::Log, false},
        {LogWarning, LogType::Warning, false},
        {LogAssert, LogType::Assert, false},
        {LogError, LogType::Error, true},
        {LogException, LogType::Exception, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.type));
        LogCapture capture;
        c.write("text");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].type, c.type);
        EXPECT_EQ(capture.Lines()[0].text, "text");
        EXPECT_EQ(capture.Lines()[0].stackTrace.empty(), !c.traced);
    }
}

TEST(LogStream, HandlersNeverReceiveTheirOwnLines) {
    LogCapture all;
    std::vector<std::string> seen;
    const LogHandlerId echo = LogStream::Attach([&](std::string_view text, std::string_view, LogType) {
        seen.emplace_back(text);
        LogWarning("echo of " + std::string(text));  // would recurse forever if delivered back
    });
    // Throws only for the exact text "boom", so the report of its own failure, which reads
    // differently, cannot set it off again.
    const LogHandlerId failing = LogStream::Attach([](std::string_view text, std::string_view, LogType) {
        if (text == "boom") throw std::runtime_error("handler broke");
    });
    Log("boom");
    LogStream::Detach(echo);
    LogStream::Detach(failing);
    Log("after detach");

    // The echo handler saw the original and the failing handler's report, never its own echoes.
    EXPECT_EQ(seen, (std::vector<std::string>{"boom", "A log handler failed: handler broke"}));
    EXPECT_EQ(all.Count(LogType::Log, "boom"), 1);
    EXPECT_EQ(all.Count(LogType::Warning, "echo of boom"), 1);
    EXPECT_EQ(all.Count(LogType::Exception, "handler broke"), 1);
    EXPECT_EQ(all.Count(LogType::Log, "after detach"), 1);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(LogStream, DetachInsideDeliveryStopsLaterHandlers) {
    int laterCalls = 0;
    LogHandlerId later = 0;
    // Captures `later` by reference because that id is known only after the next Attach; it is
    // filled in before the first line is logged.
    const LogHandlerId first =
        LogStream::Attach([&](std::string_view, std::string_view, LogType) { LogStream::Detach(later); });
    later = LogStream::Attach([&](std::string_view, std::string_view, LogType) { ++laterCalls; });
    Log("one");
    LogStream::Detach(first);
    // `first` was attached earlier, so it removes `later` before its turn in the same delivery:
    // the count stays 0 instead of reaching 1.
    EXPECT_EQ(laterCalls, 0);
}

}  // namespace
}  // namespace platform
