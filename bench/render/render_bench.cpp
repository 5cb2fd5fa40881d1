// A lobby screen of panels, images and texts at 1080 x 1920 on the software driver: the frame with
// batching, the same frame with one draw call per graphic, and as the baseline the frame without drawing
// (the UI's own per-frame work), all in one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace {

using namespace platform;
using namespace platform::ui;

// Sprites of one 256 x 256 atlas page, as a game's UI atlas holds them.
struct Atlas {
    Texture page{256, 256};
    std::vector<std::unique_ptr<Sprite>> sprites;

    Atlas() {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int edge = std::min({x % 64, y % 64, 63 - x % 64, 63 - y % 64});
                page.SetPixel(x, y, Color(float(x) / 255, float(y) / 255, edge < 12 ? 0.9f : 0.4f, 1));
            }
        page.Apply();
    }
    // The cell (column, row) of the 4 x 4 grid of 64 pixel cells, with a 12 pixel slicing border.
    Sprite* Cell(int column, int row) {
        sprites.push_back(std::make_unique<Sprite>("cell", &page,
                                                   Rect(float(column * 64), float(row * 64), 64, 64),
                                                   Vector2(0.5f, 0.5f), Vector4(12, 12, 12, 12)));
        return sprites.back().get();
    }
};

UiElement* Place(SceneObject* o, Vector2 anchor, Vector2 position, Vector2 size) {
    UiElement* e = EnsureElement(o);
    e->SetAnchorMin(anchor);
    e->SetAnchorMax(anchor);
    e->SetAnchoredPosition(position);
    e->SetSizeDelta(size);
    return e;
}

Image* AddImage(SceneObject* parent, Sprite* sprite, Vector2 anchor, Vector2 position, Vector2 size,
                bool sliced = false) {
    SceneObject* o = SceneObject::Create("Image", parent);
    Place(o, anchor, position, size);
    auto* image = o->AddComponent<Image>();
    image->SetSprite(sprite);
    if (sliced) image->SetType(ImageType::Sliced);
    return image;
}

void AddText(SceneObject* parent, std::string text, int size, Vector2 anchor, Vector2 position, Vector2 box) {
    SceneObject* o = SceneObject::Create("Text", parent);
    Place(o, anchor, position, box);
    auto* t = o->AddComponent<Text>();
    t->SetFont(Font::Default());
    t->SetFontSize(size);
    t->SetAlignment(TextAnchor::MiddleLeft);
    t->SetColor(Color(0.1f, 0.1f, 0.15f, 1));
    t->SetText(std::move(text));
}

// A header with the title and the player's coins, twelve room tiles (panel, icon, name, players, a join
// button with its label) and a bar of four tabs with their labels: 85 graphics.
void BuildLobby(Atlas& atlas) {
    SceneObject* root = SceneObject::Create("Lobby");
    root->AddComponent<Canvas>();
    EnsureElement(root);
    auto* background = AddImage(root, atlas.Cell(0, 0), {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    background->raycastTarget = false;

    SceneObject* header = AddImage(root, atlas.Cell(1, 0), {0.5f, 1}, {0, -110}, {1040, 180}, true)->Owner();
    AddText(header, "Bingo Lobby", 64, {0, 0.5f}, {360, 0}, {600, 90});
    AddImage(header, atlas.Cell(2, 0), {1, 0.5f}, {-300, 0}, {80, 80});
    AddText(header, "12,480", 44, {1, 0.5f}, {-130, 0}, {220, 70});

    for (int i = 0; i < 12; ++i) {
        const float x = i % 2 ? 270 : -270, y = 560 - float(i / 2) * 220;
        SceneObject* tile = AddImage(root, atlas.Cell(1, 1), {0.5f, 0.5f}, {x, y}, {500, 200}, true)->Owner();
        AddImage(tile, atlas.Cell(i % 4, 2), {0, 0.5f}, {80, 0}, {120, 120});
        AddText(tile, "Room " + std::to_string(i + 1), 40, {0, 0.5f}, {300, 40}, {260, 60});
        AddText(tile, std::to_string(20 + i * 7) + " players", 30, {0, 0.5f}, {300, -20}, {260, 50});
        SceneObject* join = AddImage(tile, atlas.Cell(3, 1), {1, 0}, {-80, 45}, {140, 60}, true)->Owner();
        AddText(join, "Join", 32, {0.5f, 0.5f}, {0, 0}, {100, 50});
    }

    SceneObject* bar = AddImage(root, atlas.Cell(2, 1), {0.5f, 0}, {0, 100}, {1080, 200}, true)->Owner();
    const char* tabs[] = {"Home", "Rooms", "Shop", "Friends"};
    for (int i = 0; i < 4; ++i) {
        AddImage(bar, atlas.Cell(i, 3), {0.125f + 0.25f * float(i), 0.5f}, {0, 20}, {90, 90});
        AddText(bar, tabs[i], 30, {0.125f + 0.25f * float(i), 0.5f}, {40, -60}, {160, 40});
    }
}

// The lobby on a manual-clock engine at the phone's screen size, drawn by a renderer when asked.
class LobbyRun {
public:
    explicit LobbyRun(std::optional<bool> batching) {
        DeviceProfile profile;
        profile.screenWidth = 1080;
        profile.screenHeight = 1920;
        Application::ApplyProfile(profile);
        if (batching) {
            platform::render::RendererOptions options;
            options.batching = *batching;
            auto made = platform::render::Renderer::Create(options);
            renderer_ = std::move(made.renderer);
            error_ = made.error;
            SetFrameRenderer(renderer_.get());
        }
        BuildLobby(atlas_);
        engine_.Step(1.0 / 60);  // glyphs rendered, textures uploaded, meshes built
    }
    ~LobbyRun() {
        SetFrameRenderer(nullptr);
        Application::Reset();
    }
    const std::string& Error() const { return error_; }
    void Frame() { engine_.Step(1.0 / 60); }
    const platform::render::FrameStats* Stats() const {
        return renderer_ ? &renderer_->LastFrameStats() : nullptr;
    }

private:
    Atlas atlas_;  // outlives the scene that draws it
    Engine engine_{ClockKind::Manual};
    std::unique_ptr<platform::render::Renderer> renderer_;
    std::string error_;
};

void RunLobby(benchmark::State& state, std::optional<bool> batching) {
    LobbyRun run(batching);
    if (!run.Error().empty()) {
        state.SkipWithError(run.Error().c_str());
        return;
    }
    for (auto _ : state) run.Frame();
    if (const auto* stats = run.Stats()) {
        state.counters["draw_calls"] = stats->drawCalls;
        state.counters["graphics"] = stats->graphics;
        state.counters["vertices"] = stats->vertices;
    }
}

void BM_LobbyFrameBatched(benchmark::State& state) {
    RunLobby(state, true);
}
BENCHMARK(BM_LobbyFrameBatched)->Unit(benchmark::kMillisecond);

void BM_LobbyFrameOneCallPerGraphic(benchmark::State& state) {
    RunLobby(state, false);
}
BENCHMARK(BM_LobbyFrameOneCallPerGraphic)->Unit(benchmark::kMillisecond);

// Baseline: the same frames with nothing drawn.
void BM_BaselineLobbyFrameUndrawn(benchmark::State& state) {
    RunLobby(state, std::nullopt);
}
BENCHMARK(BM_BaselineLobbyFrameUndrawn)->Unit(benchmark::kMillisecond);

}  // namespace
