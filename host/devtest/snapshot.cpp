/*
 * Compares a drawn frame with a stored reference picture and leaves evidence on disk when they
 * differ. SnapshotChecks draws the frame with a renderer of its own and hands it to
 * CheckSnapshot(), which validates the name, reads the reference, compares, and then passes,
 * accepts the frame as the new reference, or fails. A failure writes the new picture and, when
 * there was something to compare, a difference image beside the reference; a pass or an accepted
 * frame removes them. An empty result means success throughout, and text is the reason for
 * failure.
 */
#include "host/devtest/snapshot.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/render/render.h"

namespace Corvix::devtest {
namespace {

namespace fs = std::filesystem;
using platform::render::Image;

constexpr std::string_view kPngSuffix = ".png";
constexpr std::string_view kNewSuffix = ".new";
constexpr std::string_view kDiffSuffix = ".diff";
// Quoted in failure texts, so it has to match the command line that turns on `update`.
constexpr std::string_view kAccept = "corvix test --update-snapshots";

// Set when a component is created, so the latest one is current. Scripts reach the checks through
// it because their calls are static.
platform::Handle<SnapshotChecks> g_current;

// A name as a message may show it: control characters (NUL among them) as '?'.
std::string Shown(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        // The cast matters where char is signed: bytes of UTF-8 letters would be negative there,
        // fall below 0x20 and turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return "\"" + out + "\"";
}

// Three significant digits keep small shares readable: 0.00125 becomes "0.125%".
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g%%", share * 100);
    return text;
}

std::string SizeOf(const Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// The reference, the new picture and the difference image of one name.
struct Files {
    fs::path reference, fresh, diff;
};

// The name "shop/menu" gives shop/menu.png, shop/menu.new.png and shop/menu.diff.png under the
// folder. Suffixes are appended instead of replacing an extension, so "menu.v2" keeps its ".v2".
Files FilesOf(const fs::path& folder, std::string_view name) {
    const fs::path stem = folder / fs::path(std::string(name));
    const auto with = [&stem](std::string_view suffix) {
        fs::path file = stem;
        file += std::string(suffix);
        return file;
    };
    return {with(kPngSuffix), with(std::string(kNewSuffix) + std::string(kPngSuffix)),
            with(std::string(kDiffSuffix) + std::string(kPngSuffix))};
}

bool Write(const fs::path& file, const Image& image) {
    std::error_code ec;
    // A name may contain folders that do not exist yet. Folders that are already there are no
    // error.
    fs::create_directories(file.parent_path(), ec);
    return !ec && platform::render::WritePng(file, image);
}

// Files that are not there are the usual case, and a file that cannot be removed does not turn a
// passed check into a failure.
void RemoveLeftovers(const Files& files) {
    std::error_code ignored;
    fs::remove(files.fresh, ignored);
    fs::remove(files.diff, ignored);
}

// The failure's text once the frame (and the difference, when there is one) are written beside the
// reference.
std::string Failed(const std::string& what, const Files& files, const Image& frame,
                   const platform::render::ImageDifference* difference) {
    std::error_code ignored;
    // With no comparison this time, a difference image from an earlier run would not belong to the
    // new frame.
    if (!difference) fs::remove(files.diff, ignored);
    if (!Write(files.fresh, frame))
        return what + "; the frame could not be written to " + files.fresh.string();
    std::string text = what + "; the frame is " + files.fresh.string();
    if (difference) {
        // The frame is already on disk here, so the text still names it when the difference image
        // cannot be written.
        if (!Write(files.diff, difference->diff))
            return text + " (the difference could not be written to " + files.diff.string() + ")";
        text += ", the difference " + files.diff.string();
    }
    return text + " (" + std::string(kAccept) + " accepts it)";
}

// Why a check of this name and tolerance cannot run; nothing when it can.
std::optional<std::string> Refusal(std::string_view name, SnapshotTolerance tolerance) {
    // The name picks a file below the test folder's snapshots, and must not take the place of another
    // name's new picture or difference image.
    if (!platform::IsSafeRelativePath(name) || name.ends_with(kNewSuffix) || name.ends_with(kDiffSuffix) ||
        name.ends_with("/"))
        return "the snapshot name " + Shown(name) +
               " is refused: it is a relative path below the snapshots folder, without \"..\" or NUL, and "
               "does "
               "not end in \".new\" or \".diff\"";
    // NaN would slip through the two range tests, since each comparison with it is false; isfinite
    // stops it.
    if (tolerance.channel < 0 || tolerance.channel > 255 || !std::isfinite(tolerance.share) ||
        tolerance.share < 0 || tolerance.share > 1)
        return "snapshot " + Shown(name) + ": a channel tolerance is 0 to 255 and a share 0 to 1";
    return std::nullopt;
}

// Lets a test write "menu" or "menu.png" for the same picture. One suffix is removed, no more.
std::string_view WithoutSuffix(std::string_view name) {
    if (name.ends_with(kPngSuffix)) name.remove_suffix(kPngSuffix.size());
    return name;
}

}  // namespace

std::optional<std::string> CheckSnapshot(const Image& frame, const SnapshotPlace& place,
                                         std::string_view name, SnapshotTolerance tolerance) {
    // The suffix has to go before the name is judged: "menu.new.png" becomes "menu.new", which is
    // refused because its reference would be the new picture of "menu".
    name = WithoutSuffix(name);
    if (auto refused = Refusal(name, tolerance)) return refused;
    // The buffer must hold four bytes per pixel, so a 2x3 frame has 24. Widening before the
    // multiplication avoids int overflow, and ruling out empty sizes keeps the share below from
    // dividing by zero.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != std::size_t(frame.width) * std::size_t(frame.height) * 4)
        return "snapshot " + Shown(name) + ": no frame was drawn";

    const Files files = FilesOf(place.folder, name);
    // The leftovers are removed only after the reference is written, so a failed write keeps the
    // earlier evidence.
    const auto accept = [&]() -> std::optional<std::string> {
        if (!Write(files.reference, frame))
            return "snapshot " + Shown(name) + ": the reference " + files.reference.string() +
                   " could not be written";
        platform::Log("devtest: the frame is the reference " + files.reference.string() + " now");
        RemoveLeftovers(files);
        return std::nullopt;
    };

    std::error_code ec;
    const auto reference = platform::render::ReadPng(files.reference);
    // A missing file and an unreadable one both end up here. An update replaces either with the
    // frame; otherwise the text tells them apart.
    if (!reference) {
        if (place.update) return accept();
        const bool exists = fs::exists(files.reference, ec);
        return Failed((exists ? "the reference " + files.reference.string() + " is no PNG picture"
                              : "no reference picture " + files.reference.string()),
                      files, frame, nullptr);
    }
    const auto difference = platform::render::CompareImages(frame, *reference, tolerance.channel);
    // Ten differing pixels in a 100x50 frame are 10 / 5000 = 0.002, shown as 0.2%. A share equal
    // to the allowed one still passes.
    const double share = double(difference.differing) / (double(frame.width) * double(frame.height));
    const bool sameSize = reference->width == frame.width && reference->height == frame.height;
    if (sameSize && share <= tolerance.share) {
        RemoveLeftovers(files);
        return std::nullopt;
    }
    // Reached only when the picture is out of tolerance or has another size, so an update leaves
    // references that still match untouched.
    if (place.update) return accept();
    // Size comes first, because a pixel share says little about pictures of different sizes.
    if (!sameSize) {
        return Failed("the frame is " + SizeOf(frame) + ", the reference " + files.reference.string() + " " +
                          SizeOf(*reference),
                      files, frame, &difference);
    }
    return Failed("the frame differs from " + files.reference.string() + ": " +
                      std::to_string(difference.differing) + " pixels (" + Percent(share) +
                      ") differ by more than " + std::to_string(tolerance.channel) + " (worst " +
                      std::to_string(difference.worst) + "), above the " + Percent(tolerance.share) +
                      " allowed",
                  files, frame, &difference);
}

SnapshotChecks::SnapshotChecks(SnapshotPlace place) : place_(std::move(place)) {}

SnapshotChecks::~SnapshotChecks() = default;

SnapshotChecks* SnapshotChecks::Current() {
    return g_current.Get();
}

void SnapshotChecks::OnCreate() {
    g_current = platform::Handle<SnapshotChecks>(this);
}

std::optional<std::string> SnapshotChecks::CheckFrame(std::string_view name, SnapshotTolerance tolerance) {
    // Checked before drawing, so a bad name or tolerance costs no renderer and no frame.
    // CheckSnapshot() repeats the test because it can also be called directly with a frame.
    if (auto refused = Refusal(WithoutSuffix(name), tolerance)) return refused;
    // The renderer is made at the first check and kept for later ones. If that fails nothing is
    // stored, so the next check tries again.
    if (!renderer_) {
        auto made = platform::render::Renderer::Create();
        if (!made.renderer) return "snapshot " + Shown(name) + ": nothing can draw: " + made.error;
        renderer_ = std::move(made.renderer);
    }
    // Not the frame loop's renderer: frames without a check cost nothing.
    renderer_->RenderFrame();
    // The name goes on unstripped, because CheckSnapshot() removes the suffix itself; doing it
    // here too would turn "a.png.png" into "a".
    return CheckSnapshot(renderer_->ReadFrame(), place_, name, tolerance);
}

}  // namespace Corvix::devtest
