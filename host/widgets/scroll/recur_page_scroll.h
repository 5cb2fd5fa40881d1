#pragma once
// RecurPageScroll: an endless book of numbered pages (1 ... pageCount) shown with two page objects. The
// front page shows the current page; the back page waits beside it with a neighbour and the two swap
// roles after every flip. Lua fills a page object for a page number on demand (pageHandler) and hears
// the page after every settled change (UISyncFunc).
//
// A horizontal drag moves the front page with the finger and the back page beside it, on the side the
// finger uncovers; the release flips to that neighbour when there is one and the finger travelled at
// least a quarter of the width, else the pages slide back. Slides take 1 s per 2560 units travelled; a
// button flip takes 0.3 s. Both run linearly.
//
// States: Idle until InitPageScroll; then Ready (enableDrag) and Animating (from the start of a flip or
// slide back until it ends). Drags, flips and page requests are ignored unless Ready. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "host/widgets/scroll/drag_interface.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/ui/button.h"
#include "platform/ui/element.h"

class RecurPageScroll : public DragInterface {
public:
    int pageIndex = 1;  // the current page, from 1
    platform::Handle<platform::ui::UiElement> frontPage;
    platform::Handle<platform::ui::UiElement> backPage;
    platform::Handle<platform::ui::PushButton> btnPrev;    // flips back; shown unless on the first page
    platform::Handle<platform::ui::PushButton> btnNext;    // flips on; shown unless on the last page
    bool enableDrag = false;                               // Ready
    platform::Handle<platform::ui::UiElement> scrollRect;  // own element, taken when created
    float width = 0;                                       // own width, when created
    float dragThreshold = 0;                               // a quarter of the width
    platform::lua::Function pageHandler;  // (page object's scene object, page number) fills a page
    platform::lua::Function UISyncFunc;   // (page number) after each settled change
    int slideDir = 0;                     // the neighbour the drag shows: -1 previous, +1 next, 0 none
    int pageCount = 0;

    int PageIndex() const { return pageIndex; }

    // Shows pages 1 and 2 (front and back) and becomes Ready. Nothing for fewer than 2 pages or without a
    // handler. The buttons are left as they are.
    void InitPageScroll(platform::lua::Function handler, int totalPage, platform::lua::Function syncFunc);
    // Goes to page newIndex (1 ... pageCount): with anim a flip (forwards when it lies ahead, else
    // backwards), without it at once. Ignored for other pages or unless Ready.
    void ScrollToPage(int newIndex, bool anim = false);
    // Flips `dir` pages forwards (+1) or backwards (-1); ignored for 0, past either end, or unless Ready.
    void ScrollPage(int dir);

    // Moves the pages with the finger; ignored past 1.5 widths from the press point.
    void OnDrag(platform::ui::PointerData& eventData) override;
    // Flips to the neighbour or slides back.
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<RecurPageScroll>& c);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // Whether page pageIndex + dir exists (dir 0 has no neighbour).
    bool HasNeighbour(int dir) const;
    // Calls pageHandler for the page object; false when that destroyed this component.
    bool FillPage(const platform::Handle<platform::ui::UiElement>& page, int number);
    // The pointer's x less the press point's x, in the own element; nothing when either cannot be placed.
    std::optional<float> DragOffset(const platform::ui::PointerData& eventData) const;
    // Slides the front page to frontTo and (when given) the back page to backTo, linearly over `seconds`,
    // then runs `done`.
    void Slide(float frontTo, std::optional<float> backTo, float seconds, std::function<void()> done);
    // Fills the back page with `newPage`, puts it on side `dir` and flips it in over the button time.
    void TurnTo(int dir, int newPage);
    // Slides the back page in from side `dir` over `seconds`; the pages swap roles and it ends Ready on
    // page `newPage`.
    void Flip(int dir, int newPage, float seconds);
    void SyncState();

    // A click listener on a button, added when created and removed when destroyed.
    struct ButtonListener {
        platform::Handle<platform::ui::PushButton> button;
        std::uint64_t id = 0;
    };
    // Clicks flip by `dir` while Ready.
    ButtonListener ListenTo(const platform::Handle<platform::ui::PushButton>& button, int dir);
    ButtonListener prevListener_, nextListener_;
};
