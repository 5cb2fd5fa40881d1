#pragma once
// WrapScroll: a one-axis list that shows one item at a time and snaps from item to item. Its items are a
// fixed set of elements added once; dragging past either end moves the element at the far end to the
// near end, so a handful of elements scrolls endlessly both ways. Drags that run across the axis go to
// an enclosing receiver (`event_fallback`).
//
// Layout (fixed by ArrangeItems): horizontal item i sits at anchored (sum of the widths before it, 0) and
// is shown when the content's local x is minus that; vertical item i sits at (0, -sum of the heights
// before it) and is shown when the content's local y is that sum. The template supplies anchors and
// pivots that make this hold; the list relies on nothing else.
//
// States: Idle; Pressed (a begin-drag was accepted: m_bHighlighting); Dragging (a drag step left the
// Move_Start dead zone: m_bDragging too); Scrolling (an accepted scroll request: m_bScrollTweening, until
// AfterScroll). While Scrolling, begin-drags, unforced drag steps, scroll requests and resortList are
// ignored. Main thread only. Elements that are missing or names that match nothing are ignored.

#include <string_view>
#include <vector>

#include "host/widgets/scroll/drag_interface.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"

class WrapScroll : public DragInterface {
public:
    enum class WrapScrollType { Vertical = 0, Horizontal = 1 };
    enum class WrapScrollAnimateType { None = 0, Golf = 1, LinearLeft = 2, LinerRight = 3 };

    // Content units a drag must leave behind before the content follows it.
    static constexpr float Move_Start = 0.1f;

    platform::Handle<platform::ui::UiElement> content;   // holds the items; moved to scroll
    platform::Handle<platform::ui::UiElement> viewport;  // the visible window, measured at start
    platform::Handle<DragInterface> event_fallback;      // drags across the axis, and every end-drag
    float fallback_ratio =
        5;  // a drag event moving more than this × its along-axis movement sideways is handed on
    WrapScrollType scrollType = WrapScrollType::Vertical;
    std::vector<platform::Handle<platform::ui::UiElement>> m_listElts;  // the items in wrapped order
    bool enableDrag = true;
    // Horizontal lists wrap at the ends (else clamp); lists of both axes hide non-current items after a
    // scroll (vertical lists wrap either way).
    bool enableWrap = true;
    float sliderRatio = 0.3f;          // fraction of the viewport a drag covers to change item
    float restrainedMoveRatio = 0.4f;  // largest step of one drag event, as a fraction of the viewport
    float baseSpeed = 0.1f;            // settle seconds per item, before scaling
    float scrollSpeedRevise = 1;       // multiplies the release-speed ratio
    float Speed_Peak = 400;            // release speed (screen units per second) of a flick
    float m_timeDescendRatio = 1;      // duration multiplier of the next settle
    platform::Vector2 m_posBegin;      // content position at begin-drag, shifted by every wrap
    platform::Vector2 m_sizeViewPort;  // measured at start
    int m_nCurIndex = 0;
    platform::Handle<platform::ui::UiElement> m_curElt;
    bool m_bScrollTweening = false;
    bool m_bHighlighting = false;
    bool m_bDragging = false;
    platform::Vector2 m_vDescendingTarget;  // where the last settle takes the content
    platform::Vector2 m_vSpeed;             // touch speed at the last drag event
    platform::lua::Function m_luaOnItemChanged;
    std::vector<platform::Handle<platform::ui::UiElement>> reservedElts;  // stay shown after scrolls
    platform::Handle<platform::ui::UiElement> rtWScroll;                  // own element, taken at start
    platform::Vector2 slidePivotSizeWScroll;  // own size × (pivot - 0.5), at start
    platform::Vector2 slideSizeWScroll;       // half the own size, at start
    std::vector<platform::Handle<platform::ui::UiElement>> m_originalElmList;  // in the order added

    bool Dragging() const { return m_bDragging; }
    bool HighLighting() const { return m_bHighlighting; }
    // Content position along the axis minus where the drag began; 0 for an unknown axis value.
    float DragDelta() const;
    float TimeDesendRatio() const { return m_timeDescendRatio; }
    void SetTimeDesendRatio(float ratio) { m_timeDescendRatio = ratio; }

    // Hands the press on to event_fallback.
    void OnInitializePotentialDrag(platform::ui::PointerData& eventData) override;
    // Enters Pressed (and, with enableDrag, stops the content's tweens and shows the neighbours).
    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    // Moves the content, or hands a sideways step to event_fallback; ignored outside the own rectangle.
    void OnDrag(platform::ui::PointerData& eventData) override;
    // Hands the event to event_fallback, then settles on an item if the drag moved the content.
    void OnEndDrag(platform::ui::PointerData& eventData) override;
    // An end-drag taken by a child that held the drag itself, with its release speed already measured;
    // nothing is handed on. The event itself is not read (it may be null).
    virtual void OnPropagateEndDrag(platform::ui::PointerData* eventData, platform::Vector2 vSpeed);

    // Makes the element a child of the content and appends it; the first item becomes current. Lua lays
    // the items out with ArrangeItems once it has added them.
    void AddListItem(platform::ui::UiElement* element);
    // The same at `index` (0 ... count) of both orders; the current index is not adjusted.
    void InsertItem(platform::ui::UiElement* element, int index);
    // Takes an item out of both orders and lays the rest out; the element is neither hidden nor destroyed.
    void RemoveItem(int index);
    void RemoveItem(platform::ui::UiElement* element);
    void RemoveItem(std::string_view name);
    // Keeps an item shown after scrolls (and shows it), or lets it go (hiding it unless current or moving).
    void ReserveItem(platform::ui::UiElement* element, bool reserve);
    void ReserveItem(std::string_view name, bool reserve);
    // Places the items one after another along the axis and sizes the content to hold them.
    void ArrangeItems();
    // Restores the order items were added in, keeping the current item at the origin.
    void resortList();
    // Scrolls to an item (clamped to the list): tells the item-changed listener, then settles (animateType
    // None, or instant) or runs an animated style. scrollMidFunc and scrollEndFunc are called once by the
    // animated horizontal styles and released. Ignored on an empty list, while Scrolling, and for an
    // animateType outside the enumeration.
    void ScrollToIndex(int nIndex, bool instant = false,
                       WrapScrollAnimateType animateType = WrapScrollAnimateType::None, float duration = 2.0f,
                       platform::lua::Function scrollMidFunc = {}, platform::lua::Function scrollEndFunc = {},
                       float xSpeed = 0, float ySpeed = 0);
    void ScrollToItem(platform::ui::UiElement* element, bool instant = false,
                      WrapScrollAnimateType animateType = WrapScrollAnimateType::None, float duration = 2.0f,
                      platform::lua::Function scrollMidFunc = {}, platform::lua::Function scrollEndFunc = {});
    void ScrollToItem(std::string_view name, bool instant = false,
                      WrapScrollAnimateType animateType = WrapScrollAnimateType::None, float duration = 2.0f,
                      platform::lua::Function scrollMidFunc = {}, platform::lua::Function scrollEndFunc = {});
    // The element's index in the wrapped order (a null element means the current item); when absent, 0
    // with forCurrent, else -1.
    int EltIndex(platform::ui::UiElement* element, bool forCurrent = false) const;
    // Forgets every item (destroying their objects, last first, with `destroy`) and resets the state.
    void ClearItems(bool destroy = false);
    // No current item, index 0, the content at 0 along the axis.
    void ResetState();
    // Called with the target item's scene object at the start of every accepted scroll request.
    void SetItemsChangeListener(platform::lua::Function listener);

    static void Describe(platform::reflect::ClassBuilder<WrapScroll>& c);

protected:
    void OnStart() override;
    void OnDestroy() override;

private:
    bool IsHorizontal() const { return scrollType == WrapScrollType::Horizontal; }
    int AxisIndex() const { return IsHorizontal() ? 0 : 1; }
    platform::Vector2 ContentPosition() const;
    int Count() const { return int(m_listElts.size()); }
    void SetItemActive(int index, bool active);
    int IndexWhere(std::string_view name) const;
    int IndexOf(const platform::Handle<platform::ui::UiElement>& element) const;
    bool PointerInside(const platform::ui::PointerData& eventData) const;

    // Applies one movement step and wraps the list at its ends; the content position afterwards, or
    // (0, 0) when nothing moved.
    platform::Vector2 OnScrollValueChanged(platform::Vector2 delta, bool force = false);
    bool MoveScroll(platform::Vector2 delta);
    void ActivateNeighbour(int direction);
    // Moves the last item to the front / the first to the back; answers the moved item.
    platform::ui::UiElement* PopBottom();
    platform::ui::UiElement* PushCeil();
    void AfterMove(const platform::Handle<platform::ui::UiElement>& moved);
    // Ends a drag: Idle, and a settle when the content moved.
    void FinishDrag(platform::Vector2 vSpeed);
    // Chooses the item to settle on from the distance dragged and the release speed.
    void EndDrag(platform::Vector2 vSpeed);
    void Settle(platform::ui::UiElement& target, int nIndex, bool instant, platform::Vector2 speed);
    void AnimateHorizontal(const platform::Handle<platform::ui::UiElement>& target,
                           WrapScrollAnimateType animateType, float duration);
    void AfterScroll(const platform::Handle<platform::ui::UiElement>& target);
    // Calls a one-shot callback slot once and releases it.
    static void CallOnce(platform::lua::Function& slot);

    // The callbacks of the scroll request under way; released once called or when it ends without them.
    platform::lua::Function m_scrollMidFunc;
    platform::lua::Function m_scrollEndFunc;
};
