/*
 * Erases discs from a texture under a drag and reports to Lua when enough of it is gone.
 * ScreenScratcher turns drag events into points and passes them to OnScratch of each receiver,
 * which maps a screen point to surface pixels, clears and counts them, uploads the texture and
 * then runs the callbacks. The surface is owned by surface_, while surfTex is the handle the other
 * methods read, so the two have to change together in UseSurface or initScratch. Counting relies
 * on pixelCount, which initScratch takes from the surface at the first scratch after a reset.
 */
#include "host/widgets/effects/scratch.h"

#include <algorithm>
#include <cstdint>

#include "host/widgets/effects/material_keeper.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/handler_methods.h"

using platform::Vector2;
using platform::ui::Texture;

namespace {

// The disc centre along one axis: the integer part of v, within 0 ... limit.
int CentreOn(float v, int limit) {
    // Written as a negated test so that NaN gives 0 too. With limit 100, 12.7 gives 12 and 130
    // gives 100; that is one past the last pixel, which is fine for a centre because OnScratch
    // cuts its loops to the surface.
    if (!(v > 0)) return 0;
    return v >= float(limit) ? limit : int(v);
}

}  // namespace

void ScratchReceiver::OnCreate() {
    rect = platform::ui::EnsureElement(Owner());
    // Stays empty on an object without an image, which selects the coverage-counter branches in
    // initScratch and Reset.
    mainImage = Owner()->GetComponent<platform::ui::Image>();
}

void ScratchReceiver::OnStart() {
    platform::ui::Image* image = mainImage.Get();
    if (!image) return;
    // The card works on a copy because the shader and surface texture set on it are its own, and
    // other graphics may use the material the image had. The copy has to be assigned before
    // UseSurface runs, since ApplySurfTex looks up the image's explicit material to bind the
    // texture.
    MaterialKeeper::MaterialPtr mat = MaterialKeeper::Copy(*image->GetMaterial());
    mat->SetShaderByName(kShaderName);
    MaterialKeeper::Assign(*image, std::move(mat));
    if (const Texture* cover = image->MainTexture()) UseSurface(cover->Copy());
}

void ScratchReceiver::OnDestroy() {
    triggerFunc.Release();
    startScratchFunc.Release();
}

void ScratchReceiver::UseSurface(std::unique_ptr<Texture> surface) {
    // The move destroys the previous surface, so surfTex has to be pointed at the new one before
    // anything reads it.
    surface_ = std::move(surface);
    surfTex = surface_.get();
    ApplySurfTex();
}

void ScratchReceiver::ApplySurfTex() {
    Texture* surface = surfTex.Get();
    if (!surface) return;
    // Pixel writes reach the screen only after this upload, so callers finish a whole disc or fill
    // first and upload once.
    surface->Apply();
    if (const platform::ui::Image* image = mainImage.Get())
        if (platform::ui::Material* mat = image->GetExplicitMaterial().Get())
            mat->SetTexture(kSurfaceProperty, surfTex);
}

void ScratchReceiver::initScratch() {
    if (isInited) return;
    // The invisible surface is built at the first scratch, from the element's size at that moment,
    // with fractions cut off. Reset then paints it white so that each pixel starts opaque and can
    // be counted.
    if (!mainImage) {
        const platform::ui::UiElement* element = rect.Get();
        const Vector2 size = element ? element->Size() : Vector2();
        surface_ = std::make_unique<Texture>(int(size.x), int(size.y), platform::ui::TextureFormat::RGBA4444);
        surfTex = surface_.get();
        Reset();
    }
    const Texture* surface = surfTex.Get();
    if (!surface) return;  // an image whose set-up has not run yet
    isInited = true;
    pixelCount = surface->Width() * surface->Height();
    markedPixels = 0;
}

void ScratchReceiver::resetTexture() {
    if (const platform::ui::Image* image = mainImage.Get())
        if (const Texture* cover = image->MainTexture()) UseSurface(cover->Copy());
    markedPixels = 0;
    triggered = false;
    scratchStarted = false;
    // Makes the next scratch run initScratch again, so pixelCount follows the new surface even if
    // the image's texture has changed size.
    isInited = false;
}

void ScratchReceiver::OnScratch(Vector2 position, platform::ui::Camera* fromCamera) {
    const platform::ui::UiElement* element = rect.Get();
    if (!element || !platform::ui::RectangleContainsScreenPoint(element, position, fromCamera)) return;
    initScratch();
    Texture* surface = surfTex.Get();
    Vector2 p;
    if (!surface || !platform::ui::ScreenPointToLocalPointInRectangle(element, position, fromCamera, p))
        return;

    const int width = surface->Width();
    const int height = surface->Height();
    const Vector2 size = element->Size();
    // Local coordinates start at the centre and pixels at a corner, hence the half size: on an
    // element 200 wide, p.x = -30 becomes pixel 70.
    const int cx = CentreOn(p.x + size.x * 0.5f, width);
    const int cy = CentreOn(p.y + size.y * 0.5f, height);
    const int r = radius;
    // Squared distances are kept in 64 bits so that a large radius can't overflow int.
    const std::int64_t r2 = std::int64_t(r) * r;
    bool changed = false;
    for (int y = std::max(cy - r, 0); y < std::min(cy + r, height); ++y) {
        const std::int64_t dy = y - cy;
        for (int x = std::max(cx - r, 0); x < std::min(cx + r, width); ++x) {
            const std::int64_t dx = x - cx;
            if (dx * dx + dy * dy > r2) continue;
            // A pixel counts only while it is at least half opaque. With the default Transp its
            // alpha is 0 afterwards, so rubbing the same spot again adds nothing to markedPixels.
            if (surface->GetPixel(x, y).a >= 0.5f) {
                ++markedPixels;
                changed = true;
            }
            surface->SetPixel(x, y, Transp);
        }
    }
    if (changed) ApplySurfTex();

    // Flags first: a callback may scratch, re-arm or destroy the card.
    if (!scratchStarted && startScratchFunc) {
        scratchStarted = true;
        startScratchFunc.CallAndLog();
        if (!IsAlive()) return;
    }
    // The share is taken of all pixels, including those the cover had transparent from the start.
    // A 200 x 100 surface has 20000, so a threshold of 0.8 is met at 16000 marked pixels. The test
    // on pixelCount keeps an empty surface from dividing by zero.
    if (!triggered && pixelCount > 0 && float(markedPixels) / float(pixelCount) >= fillThreshold) {
        triggered = true;
        triggerFunc.CallAndLog(Owner());
    }
}

void ScratchReceiver::SetStartFunc(platform::lua::Function func) {
    startScratchFunc.Release();
    startScratchFunc = std::move(func);
    scratchStarted = false;
}

void ScratchReceiver::SetTrigger(platform::lua::Function func) {
    triggerFunc.Release();
    triggerFunc = std::move(func);
    // Re-arms the trigger without touching the count, so if the threshold is already met the new
    // function runs at the next scratch inside the element.
    triggered = false;
}

void ScratchReceiver::ClearAll() {
    Texture* surface = surfTex.Get();
    if (!surface) return;
    const std::vector<platform::Color> clear(std::size_t(surface->Width()) * std::size_t(surface->Height()),
                                             Transp);
    // The counters stay as they are. With the default Transp, later scratches find no opaque
    // pixels and add nothing to them.
    surface->SetPixels(clear);
    ApplySurfTex();
}

void ScratchReceiver::Reset() {
    if (mainImage) {
        resetTexture();
        return;
    }
    // The surface keeps its size here, so isInited and pixelCount remain valid. No upload follows,
    // because no image draws this surface.
    markedPixels = 0;
    triggered = false;
    scratchStarted = false;
    if (Texture* surface = surfTex.Get()) {
        const std::vector<platform::Color> white(
            std::size_t(surface->Width()) * std::size_t(surface->Height()), platform::Color::White());
        surface->SetPixels(white);
    }
}

void ScratchReceiver::Describe(platform::reflect::ClassBuilder<ScratchReceiver>& c) {
    c.Name("ScratchReceiver")
        .Field("radius", &ScratchReceiver::radius)
        .Field("fillThreshold", &ScratchReceiver::fillThreshold)
        .StaticField("Transp", &ScratchReceiver::Transp)
        // Scripts may run the creation and start steps again on a card they rebuilt.
        .Method("OnCreate", [](ScratchReceiver& r) { r.OnCreate(); })
        .Method("OnStart", [](ScratchReceiver& r) { r.OnStart(); })
        .Method("initScratch", &ScratchReceiver::initScratch)
        .Method("resetTexture", &ScratchReceiver::resetTexture)
        .Method("OnScratch", &ScratchReceiver::OnScratch)
        .Method("SetStartFunc", &ScratchReceiver::SetStartFunc)
        .Method("SetTrigger", &ScratchReceiver::SetTrigger)
        .Method("ClearAll", &ScratchReceiver::ClearAll)
        .Method("Reset", &ScratchReceiver::Reset);
}

void ScreenScratcher::SetStartFunc(platform::lua::Function func) {
    startFunc.Release();
    startFunc = std::move(func);
    scratchStarted = false;
}

void ScreenScratcher::OnBeginDrag(platform::ui::PointerData&) {
    // Makes the next OnDrag start from its own position, so that no line is drawn from the end of
    // the previous stroke.
    newDrag = true;
}

void ScreenScratcher::OnDrag(platform::ui::PointerData& data) {
    if (!scratchStarted && startFunc) {
        // Set before the call so that a drag event arriving during the callback doesn't start it
        // again.
        scratchStarted = true;
        startFunc.CallAndLog();
        return;
    }
    if (!Owner()->IsActiveInHierarchy() || !isEnabled) return;
    const Vector2 position = data.position;
    platform::ui::Camera* camera = data.enterEventCamera.Get();
    if (newDrag) {
        newDrag = false;
        lastDragPos = position;
    }
    const Vector2 from = lastDragPos;
    const float d = Vector2::Distance(from, position);
    if (lerpStep > 0 && d >= lerpStep) {
        // Rounding n down keeps the points at least lerpStep apart, and the last one falls on the
        // current position. A move of 10 with a step of 4 gives n = 2, so points at 5 and 10. The
        // starting point is left out, as the previous event already sent it. A step of 0 or less
        // sends just the current position.
        const int n = int(d / lerpStep);
        for (int i = 1; i <= n; ++i) ScratchAll(from + (position - from) * (float(i) / float(n)), camera);
    } else {
        ScratchAll(position, camera);
    }
    lastDragPos = position;
}

void ScreenScratcher::ScratchAll(Vector2 position, platform::ui::Camera* camera) {
    // By index and through a copied handle: a trigger may change the list or destroy a receiver.
    for (std::size_t i = 0; i < receivers.size(); ++i)
        if (const platform::Handle<ScratchReceiver> receiver = receivers[i])
            receiver->OnScratch(position, camera);
}

void ScreenScratcher::OnDestroy() {
    startFunc.Release();
}

void ScreenScratcher::Describe(platform::reflect::ClassBuilder<ScreenScratcher>& c) {
    c.Name("ScreenScratcher")
        .Field("receivers", &ScreenScratcher::receivers)
        .Field("lerpStep", &ScreenScratcher::lerpStep)
        .Field("isEnabled", &ScreenScratcher::isEnabled)
        .Method("SetStartFunc", &ScreenScratcher::SetStartFunc);
    platform::ui::DescribeHandlerMethods(c);
}
