/*
 * Steps a manually clocked engine frame by frame for a test, and copies log lines into a list that
 * can be counted by type and substring.
 */
#include "tests/support/engine_fixture.h"

namespace Corvix::test {

ScopedEngine::ScopedEngine() : engine_(std::make_unique<platform::Engine>(platform::ClockKind::Manual)) {}

ScopedEngine::~ScopedEngine() = default;

void ScopedEngine::Frames(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) engine_->Step(seconds);
}

LogCapture::LogCapture()
    : id_(platform::LogStream::Attach(
          [this](std::string_view text, std::string_view trace, platform::LogType type) {
              lines_.push_back({type, std::string(text), std::string(trace)});
          })) {}

LogCapture::~LogCapture() {
    // The attached handler captures `this`, so it has to go before `lines_` is destroyed.
    platform::LogStream::Detach(id_);
}

int LogCapture::Count(platform::LogType type, std::string_view part) const {
    int n = 0;
    for (const auto& line : lines_)
        if (line.type == type && line.text.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace Corvix::test
