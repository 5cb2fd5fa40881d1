#pragma once
// RecurWrapScroll: a long list of entries of several kinds and sizes, shown with a small pool of reused
// items per kind, on the physics of LiteScroll.
//
// Scripts register item templates under string keys (AddRecurElt), then describe the list entry by entry
// (AddListElt with the key's size, AddListEltCustom with a size of its own; `_start` on the first entry,
// `_finish` on the last). Each entry's span follows the previous one after fSpacing (the first also after
// the start offsets, the last's end includes the end offsets); the spans' ends must not decrease along
// the axis. As the view moves, the entries that meet the viewport each get a free pooled item of their
// key, placed at the entry's start (a vertical item at anchored (0, -start), a horizontal one at
// (start, 0)), and the item's update function runs whenever it starts showing another entry. An entry
// without a free item stays empty: items are made only when templates are registered or pools re-fitted.
//
// The position p along the axis is the distance of the viewport's start from the content's start: the
// content's anchored y for a vertical list, minus its anchored x for a horizontal one.
//
// Listeners: maxIndexChangeFunc(last, first) when the visible range changes; pageChangeFunc() when the
// page (p over the viewport length, rounded) changes; targetIndexReachFunc(index) when, after a stop, the
// entry under the alignment line is found (then it is centred on the line in 0.5 s); a one-shot monitor
// (StartReachIndexChangeMonitor). Listeners that are not set are skipped; Lua errors are logged.
// endScrollAction is never called for this list. Destruction releases every function. Main thread only.
// A frame's work grows with the visible entries (and the log of the list's length), never with the length.

#include <map>
#include <string>
#include <vector>

#include "host/widgets/scroll/lite_scroll.h"
#include "host/widgets/scroll/recur_wrap_scroll_item.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/value.h"

class RecurWrapScroll : public LiteScroll {
public:
    // One entry: its template key and its span in content units (start and end; axis components count).
    struct EltSetting {
        std::string EKey;
        platform::Vector2 SPos;
        platform::Vector2 EPos;
    };

    float fAlignAfterStop = -1;  // distance of the alignment line from the viewport's start; <= 0: none
    std::map<std::string, std::vector<platform::Handle<RecurWrapScrollItem>>> dict_recurElts;  // pools
    std::vector<platform::Handle<RecurWrapScrollItem>>
        list_recurElts;                                     // every pooled item, in creation order
    std::vector<EltSetting> list_settings;                  // the entries in order
    std::map<std::string, platform::Vector2> dict_eltSize;  // template size per key
    platform::Vector2 contentSize{1, 1};                    // running content extent
    int m_minIndex = -1, m_maxIndex = -1;                   // the visible range last reported
    int m_pageIndex = 0;                                    // the page last reported
    platform::lua::Function maxIndexChangeFunc, pageChangeFunc, targetIndexReachFunc;
    float indexTarget = -1;       // the monitored position (entry index plus fraction); < 0: no monitor
    float indexTargetSymbol = 1;  // the monitor's direction (+1 or -1)
    platform::lua::Function indexReachFunc;  // the monitor's one-shot callback

    int ScrollCount() const { return int(list_settings.size()); }
    int RecurCount() const { return int(list_recurElts.size()); }
    // The entries as a list of maps {EKey, SPos, EPos}, for scripts.
    platform::reflect::Value ListSettings() const;

    // Registers a template under a key: its size (size delta × its scale along the axis) and a pool,
    // filled to fit the viewport (fitView) or with cacheCount items. For a key registered already, only
    // tops the pool up to cacheCount (without fitView). Items are clones under the content, inactive,
    // named template name + "_" + their number in the pool; a null template or a missing content is logged.
    void AddRecurElt(platform::SceneObject* _objElt, const std::string& _objKey, bool _fitView = true,
                     int _cacheCount = 1);
    // Appends an entry of the key's size; `_start` first forgets every entry (and frees every item),
    // `_finish` sizes the content and fills the view. An unregistered key adds no extent.
    void AddListElt(const std::string& _objKey, bool _start = false, bool _finish = false);
    // The same with a size of the entry's own (the key must be registered for the entry to add extent).
    void AddListEltCustom(const std::string& _objKey, platform::Vector2 _eltSize, bool _start = false,
                          bool _finish = false);
    // Re-fits to the viewport the first pool whose second item has FitView set, then resizes the content.
    void ResetNormalArea(bool _force = false);
    // Scrolls so the point a fraction into entry floor(fIndex) (by its key's length) is at the viewport's
    // start, clamped to the range; duration 0 jumps and assigns items at once. Nothing for an index
    // outside the entries.
    void ScrollToIndex(float fIndex, float duration = 0, bool forceUpdate = false);
    // With forceUpdate: finds the visible range, reports a change of it, and gives each visible entry
    // without an item a free item of its key; with onlyPos also re-places the items already showing.
    void UpdateItemPos(bool init = false, bool forceUpdate = false, bool onlyPos = false) override;
    // The pooled item at that creation index; nullptr outside 0 ... RecurCount() - 1.
    RecurWrapScrollItem* RecurItem(int idx) const;
    // Forgets templates, sizes and pools; the items' objects, the entries and the content size stay.
    void Clear();
    // Each stores the listener when one is given (a nil one leaves the old).
    void SetMaxIndexChangeFunc(platform::lua::Function func);
    void SetPageChangeFunc(platform::lua::Function func);
    void SetTargetIndexReachFunc(platform::lua::Function func);
    // Calls func() once the viewport's centre has passed the start of entry _tIndex + 1 (symbol +1:
    // going forward; -1: going back), then lets it go. Nothing without a function.
    void StartReachIndexChangeMonitor(platform::lua::Function func, float _tIndex, float _symbol);

    static void Describe(platform::reflect::ClassBuilder<RecurWrapScroll>& c);

protected:
    void OnDestroy() override;
    // Nothing: the list sizes its content itself.
    void afterInit() override {}
    // The base behaviour, then the monitor and the page.
    void syncContentPosition(float _newX, float _newY) override;
    // Centres the entry under the alignment line (fAlignAfterStop > 0).
    void onScrollStopped() override;

private:
    float Position() const;
    float KeyLength(const std::string& key) const;
    // The normalized position that puts content coordinate `offset` at the viewport's start.
    platform::Vector2 PositionFor(float offset) const;
    void AppendEntry(const std::string& key, platform::Vector2 size, bool start, bool finish);
    void ResizeContent(bool force, bool extend);
    RecurWrapScrollItem* CreateItem(const platform::SceneObject& source, const std::string& key);
    void FillPool(const platform::SceneObject& source, const std::string& key, std::size_t count);
    // Tops the pool up to one item per viewport length plus two; true when it made any.
    bool FitPool(const platform::SceneObject& source, const std::string& key);
    // The first entry whose end lies at or after `at` (orAt) or after it (!orAt); the count when none.
    int FirstEnd(float at, bool orAt) const;
    bool Showing(int entry) const;
    RecurWrapScrollItem* FreeItem(const std::string& key, int first, int last) const;
    void Place(RecurWrapScrollItem& item, const EltSetting& entry) const;
};
