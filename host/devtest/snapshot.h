#pragma once
// Snapshot checks: the frame a test sees against the reference pictures of its test folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace platform::render {
struct Image;
class Renderer;
}  // namespace platform::render

namespace Corvix::devtest {

// A pixel differs when one of its channels differs by more than `channel` (of 255); a frame matches its
// reference while at most `share` of its pixels differ. Anti-aliasing drift between drivers stays within
// the channel tolerance; a changed glyph does not stay within the share.
struct SnapshotTolerance {
    int channel = 16;
    double share = 0.0001;
};

// Where the references live, and whether a frame that differs replaces its reference.
struct SnapshotPlace {
    std::filesystem::path folder;  // "<test folder>/snapshots"
    bool update = false;
};

// Checks `frame` against "<folder>/<name>.png" (a trailing ".png" in the name is dropped). When the
// reference is missing or differs beyond the tolerance (also in size), the frame is written beside it as
// "<name>.new.png", with "<name>.diff.png" (differing pixels red) when a reference exists, and the answer
// is the failure text naming those files; with `update` the frame becomes the reference instead and the
// check passes. A frame that matches passes and changes no reference. Either way a pass removes an
// earlier failure's ".new.png" and ".diff.png". The name must be a safe relative path (no "..", not
// absolute, no NUL) whose file part does not end in ".new" or ".diff"; otherwise, or when a picture
// cannot be read or written, the answer is the failure text and nothing is written. Nothing: it passed.
std::optional<std::string> CheckSnapshot(const platform::render::Image& frame, const SnapshotPlace& place,
                                         std::string_view name, SnapshotTolerance tolerance);

// The snapshot checks of one test file's host; AddDriver puts it on the "DevTest" object when the plan has
// a snapshot folder.
class SnapshotChecks final : public platform::Component {
public:
    explicit SnapshotChecks(SnapshotPlace place);
    ~SnapshotChecks() override;

    // The checks of this run; nullptr when the run has none (it is no `corvix test` host).
    static SnapshotChecks* Current();

    // Draws the scene as it stands (headless, on demand: the first check makes the renderer, so hosts
    // that take no snapshots draw nothing) and checks the picture as CheckSnapshot does. The failure text
    // also when no renderer can be made.
    std::optional<std::string> CheckFrame(std::string_view name, SnapshotTolerance tolerance);

protected:
    void OnCreate() override;

private:
    SnapshotPlace place_;
    std::unique_ptr<platform::render::Renderer> renderer_;
};

}  // namespace Corvix::devtest
