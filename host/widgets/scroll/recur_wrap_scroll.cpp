/*
 * Maps a scroll position to a range of list entries by binary search over their spans and hands
 * those entries to pooled items that are not in use within the range. Entries are appended with
 * their running extent in contentSize, and the closing one leads through ResizeContent to
 * UpdateItemPos, which does the assignment. An item's listparam records which entry it shows, with
 * -1 for none. Templates have to be registered before the entries that use them, because spans are
 * computed from dict_eltSize at that moment. Script callbacks can destroy the component, so code
 * that goes on after one first tests a Handle to itself.
 */
#include "host/widgets/scroll/recur_wrap_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/widgets/scroll/member_property.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

using platform::Handle;
using platform::SceneObject;
using platform::Vector2;
using platform::lua::Function;
using platform::ui::UiElement;

namespace {

constexpr float kAlignSeconds = 0.5f;

// A nil func leaves the slot untouched, so the setters can replace a listener but not switch it
// off.
void Replace(Function& slot, Function func) {
    if (!func) return;
    slot.Release();
    slot = std::move(func);
}

}  // namespace

void RecurWrapScroll::OnDestroy() {
    for (Function* f : {&maxIndexChangeFunc, &pageChangeFunc, &targetIndexReachFunc, &indexReachFunc})
        f->Release();
    LiteScroll::OnDestroy();
}

float RecurWrapScroll::Position() const {
    const UiElement* c = content.Get();
    if (!c) return 0;
    return vertical ? c->AnchoredPosition().y : -c->AnchoredPosition().x;
}

float RecurWrapScroll::KeyLength(const std::string& key) const {
    const auto size = dict_eltSize.find(key);
    return size == dict_eltSize.end() ? 0 : size->second[AxisIndex()];
}

Vector2 RecurWrapScroll::PositionFor(float offset) const {
    // A content no longer than its viewport has no range to divide by: its start is the only position.
    const float range = normalizedArea[AxisIndex()];
    // Normalized y runs from 1 at the top to 0 at the bottom, hence 1 - n: offset 300 in a range
    // of 1500 gives n = 0.2 and y = 0.8. The other axis keeps its value.
    const float n = range > 0 ? platform::Clamp01(offset / range) : 0;
    return vertical ? Vector2(_normalizedPosition.x, 1 - n) : Vector2(n, _normalizedPosition.y);
}

platform::reflect::Value RecurWrapScroll::ListSettings() const {
    using platform::reflect::Value;
    Value::List entries;
    entries.reserve(list_settings.size());
    for (const EltSetting& e : list_settings)
        entries.emplace_back(
            Value::Map{{"EKey", Value(e.EKey)}, {"SPos", Value(e.SPos)}, {"EPos", Value(e.EPos)}});
    return Value(std::move(entries));
}

RecurWrapScrollItem* RecurWrapScroll::CreateItem(const SceneObject& source, const std::string& key) {
    UiElement* c = content.Get();
    if (!c) {
        platform::LogWarning("RecurWrapScroll: no content to hold the items of '" + key + "'");
        return nullptr;
    }
    SceneObject* clone = platform::Clone(source, c->Owner());
    if (!clone) return nullptr;
    auto* item = clone->GetComponent<RecurWrapScrollItem>();
    if (!item) item = clone->AddComponent<RecurWrapScrollItem>();
    item->listparam_str = key;
    item->fitView = false;
    // A clone of an item in use would otherwise claim that item's entry too.
    item->listparam = -1;
    std::vector<Handle<RecurWrapScrollItem>>& pool = dict_recurElts[key];
    clone->SetName(source.Name() + "_" + std::to_string(pool.size() + 1));
    clone->SetActive(false);
    pool.emplace_back(item);
    list_recurElts.emplace_back(item);
    return item;
}

void RecurWrapScroll::FillPool(const SceneObject& source, const std::string& key, std::size_t count) {
    while (dict_recurElts[key].size() < count)
        if (!CreateItem(source, key)) return;
}

bool RecurWrapScroll::FitPool(const SceneObject& source, const std::string& key) {
    if (const UiElement* v = viewport.Get()) viewportSize = v->Size();
    // The two extra items cover entries cut off at either end of the view: a viewport of 600 with
    // length 100 and spacing 20 needs floor(600 / 120) + 2 = 7.
    const float unit = KeyLength(key) + fSpacing;
    // Items without length cannot cover the viewport; two are enough for them.
    const std::size_t count = unit > 0 ? std::size_t(std::floor(viewportSize[AxisIndex()] / unit)) + 2 : 2;
    const std::size_t before = dict_recurElts[key].size();
    FillPool(source, key, count);
    return dict_recurElts[key].size() > before;
}

void RecurWrapScroll::AddRecurElt(SceneObject* _objElt, const std::string& _objKey, bool _fitView,
                                  int _cacheCount) {
    if (!_objElt) {
        platform::LogWarning("RecurWrapScroll: no template for '" + _objKey + "'");
        return;
    }
    const std::size_t cache = std::size_t(std::max(_cacheCount, 0));
    if (dict_recurElts.contains(_objKey)) {
        if (!_fitView) FillPool(*_objElt, _objKey, cache);
        return;
    }
    Vector2 size;
    if (const UiElement* e = _objElt->GetComponent<UiElement>())
        size = e->SizeDelta() * e->LocalScale()[AxisIndex()];
    // The size and an empty pool are stored first: KeyLength reads the size while FitPool counts,
    // and the key is registered even when no item could be made.
    dict_eltSize[_objKey] = size;
    dict_recurElts[_objKey];
    if (_fitView)
        FitPool(*_objElt, _objKey);
    else
        FillPool(*_objElt, _objKey, cache);
}

void RecurWrapScroll::AddListElt(const std::string& _objKey, bool _start, bool _finish) {
    const auto size = dict_eltSize.find(_objKey);
    AppendEntry(_objKey, size == dict_eltSize.end() ? Vector2() : size->second, _start, _finish);
}

void RecurWrapScroll::AddListEltCustom(const std::string& _objKey, Vector2 _eltSize, bool _start,
                                       bool _finish) {
    AppendEntry(_objKey, _eltSize, _start, _finish);
}

void RecurWrapScroll::AppendEntry(const std::string& key, Vector2 size, bool start, bool finish) {
    if (start) {
        // Items are freed before the entries go, since their listparam indexes the old list.
        for (const Handle<RecurWrapScrollItem>& h : list_recurElts)
            if (RecurWrapScrollItem* item = h.Get()) {
                item->listparam = -1;
                item->Owner()->SetActive(false);
            }
        contentSize = {};
        list_settings.clear();
    }
    const Vector2 endOffsets = finish ? Vector2(fRightOffset, fBottomOffset) : Vector2();
    if (dict_eltSize.contains(key)) {
        const Vector2 startOffsets = start ? Vector2(fLeftOffset, fTopOffset) : Vector2();
        // Take a vertical list with top offset 10, spacing 5, bottom offset 20 and two entries of
        // 100. The first makes contentSize 115 and spans 15 to 115; the last makes it 240, starts
        // at 240 - 100 - 20 = 120 and ends at 240, end offset included.
        contentSize += startOffsets + size + Vector2(fSpacing, fSpacing) + endOffsets;
    }
    list_settings.push_back({key, contentSize - size - endOffsets, contentSize});
    if (finish) ResizeContent(true, false);
}

void RecurWrapScroll::ResizeContent(bool force, bool extend) {
    UiElement* c = content.Get();
    if (!c) return;
    c->SetSizeDelta(Vector2::Scale(contentSize, AxisUnit()));
    // The size is read back after it was set because anchors may add to the size delta.
    // PositionFor divides by the normalizedArea stored here, so it has to follow each change of
    // size.
    const Vector2 size = c->Size();
    normalizedArea = size - viewportSize;
    needScroll = size[AxisIndex()] > viewportSize[AxisIndex()];
    if (!needScroll) {
        m_bscrollTargeting = false;
        decelerating = false;
    }
    // Forgetting the last range makes UpdateItemPos report again even when the indices come out
    // the same.
    if (force) m_minIndex = m_maxIndex = -1;
    const Handle<RecurWrapScroll> self(this);
    if (force || extend) UpdateItemPos(false, true, false);
    if (self) OnContentSizeChanged();
}

void RecurWrapScroll::ResetNormalArea(bool _force) {
    std::vector<std::string> keys;
    for (const auto& [key, pool] : dict_recurElts) keys.push_back(key);
    bool grew = false;
    for (const std::string& key : keys) {
        const auto pool = dict_recurElts.find(key);
        if (pool == dict_recurElts.end() || pool->second.size() < 2) continue;
        const RecurWrapScrollItem* second = pool->second[1].Get();
        // CreateItem turns fitView off, so it has to be set on the second item for its pool to
        // take part. Once a pool has gained items the later ones are passed over; one that was
        // long enough already does not end the search. The second item also serves as the source
        // to clone, as the template itself is not kept.
        if (!second || !second->fitView || grew) continue;
        grew = FitPool(*second->Owner(), key);
    }
    ResizeContent(_force, grew);
}

// A binary search, valid only while the ends do not decrease along the list. With ends 115 and 240
// and at = 115, orAt gives entry 0 and !orAt gives entry 1.
int RecurWrapScroll::FirstEnd(float at, bool orAt) const {
    const int axis = AxisIndex();
    const auto found = std::partition_point(
        list_settings.begin(), list_settings.end(),
        [&](const EltSetting& e) { return orAt ? e.EPos[axis] < at : e.EPos[axis] <= at; });
    return int(found - list_settings.begin());
}

bool RecurWrapScroll::Showing(int entry) const {
    for (const Handle<RecurWrapScrollItem>& h : list_recurElts)
        if (const RecurWrapScrollItem* item = h.Get(); item && item->listparam == entry) return true;
    return false;
}

RecurWrapScrollItem* RecurWrapScroll::FreeItem(const std::string& key, int first, int last) const {
    const auto pool = dict_recurElts.find(key);
    if (pool == dict_recurElts.end()) return nullptr;
    // An item with listparam -1 is free because first is at least 0. Items that left the range
    // keep their entry until they are needed, so scrolling back to it finds it through Showing and
    // calls no update.
    for (const Handle<RecurWrapScrollItem>& h : pool->second)
        if (RecurWrapScrollItem* item = h.Get(); item && (item->listparam < first || item->listparam > last))
            return item;
    return nullptr;
}

void RecurWrapScroll::Place(RecurWrapScrollItem& item, const EltSetting& entry) const {
    if (UiElement* e = item.Owner()->GetComponent<UiElement>())
        e->SetAnchoredPosition(vertical ? Vector2(0, -entry.SPos.y) : Vector2(entry.SPos.x, 0));
}

void RecurWrapScroll::UpdateItemPos(bool, bool forceUpdate, bool onlyPos) {
    if (!forceUpdate) return;
    const int count = ScrollCount();
    const float top = Position();
    const float bottom = top + viewportSize[AxisIndex()];
    // The first entry ending at or after the viewport's start, through the first one ending past its end.
    // A view past the last entry shows the last; a first entry longer than the view is the only one shown.
    int first = 0, last = count - 1;
    // With ends 50, 110, 170 and 230, a view from 60 to 160 gives first = 1 and last = 2. An empty
    // list leaves 0 and -1, so the loops below do nothing.
    if (count > 0) {
        first = std::min(FirstEnd(top, true), count - 1);
        last = std::min(FirstEnd(bottom, false), count - 1);
    }
    const Handle<RecurWrapScroll> self(this);
    if (last != m_maxIndex || first != m_minIndex) {
        // Stored before the call, so a nested update from the listener compares with the new range
        // and does not report it twice.
        m_maxIndex = last;
        m_minIndex = first;
        maxIndexChangeFunc.CallAndLog(last, first);
        if (!self) return;
    }
    // Update functions may change the list: indices are checked against it as it is now.
    for (int t = first; t <= last && t < ScrollCount(); ++t) {
        if (Showing(t)) continue;
        RecurWrapScrollItem* item = FreeItem(list_settings[std::size_t(t)].EKey, first, last);
        if (!item) continue;
        Place(*item, list_settings[std::size_t(t)]);
        item->UpdateInList(t);
        if (!self) return;
    }
    if (!onlyPos) return;
    for (const Handle<RecurWrapScrollItem>& h : list_recurElts)
        if (RecurWrapScrollItem* item = h.Get();
            item && item->listparam >= first && item->listparam <= last && item->listparam < ScrollCount())
            Place(*item, list_settings[std::size_t(item->listparam)]);
}

void RecurWrapScroll::syncContentPosition(float _newX, float _newY) {
    LiteScroll::syncContentPosition(_newX, _newY);
    const int axis = AxisIndex();
    const float p = Position();
    const float length = viewportSize[axis];
    const Handle<RecurWrapScroll> self(this);
    // A target past the last entry keeps waiting until the list is long enough. With entry 3
    // starting at 360, a viewport of 500 and indexTarget 3, symbol +1 fires once p exceeds 110 and
    // -1 once p drops below it.
    if (indexTarget >= 0 && indexTarget < float(list_settings.size())) {
        const auto k = std::size_t(std::floor(indexTarget));
        const EltSetting& e = list_settings[k];
        const float target = e.SPos[axis] + KeyLength(e.EKey) * (indexTarget - float(k));
        if (indexTargetSymbol * (p + length / 2 - target) > 0) {
            // Cleared first, so the callback may start another monitor.
            Function reached = std::exchange(indexReachFunc, {});
            indexTarget = -1;
            reached.CallAndLog();
            reached.Release();
            if (!self) return;
        }
    }
    // Without a listener m_pageIndex is not updated, so one set later is called at the next move
    // if the page differs from the last one reported.
    if (!pageChangeFunc || length <= 0) return;
    const float start = vertical ? fTopOffset : fLeftOffset;
    // Adding 0.5 and truncating rounds to the nearest page: p = 760, start = 10 and length = 500
    // give 1.5 + 0.5 = 2.
    const int page = int((p - start) / length + 0.5f);
    if (page == m_pageIndex) return;
    m_pageIndex = page;
    pageChangeFunc.CallAndLog();
}

void RecurWrapScroll::onScrollStopped() {
    if (fAlignAfterStop <= 0) return;
    const int axis = AxisIndex();
    const float line = Position() + fAlignAfterStop;
    // The spans lie in order, so the first entry ending past the line is the only one that can cover it.
    const int i = FirstEnd(line, false);
    if (i >= ScrollCount() || list_settings[std::size_t(i)].SPos[axis] > line) return;
    const Handle<RecurWrapScroll> self(this);
    targetIndexReachFunc.CallAndLog(i);
    if (!self || i >= ScrollCount()) return;
    // The entry is read after the listener, which may have changed the list. For a span of 360 to
    // 460 and a line at 250 the offset is 410 - 250 = 160; near either end of the content
    // PositionFor clamps it, and the entry can stay off the line.
    const EltSetting& e = list_settings[std::size_t(i)];
    ScrollToPosition(PositionFor((e.SPos[axis] + e.EPos[axis]) / 2 - fAlignAfterStop), kAlignSeconds, true);
    aligning = true;
}

void RecurWrapScroll::ScrollToIndex(float fIndex, float duration, bool) {
    if (!(fIndex >= 0 && fIndex < float(ScrollCount()))) return;
    const auto k = std::size_t(std::floor(fIndex));
    const EltSetting& e = list_settings[k];
    // Entry 2 starting at 240 with a key length of 100 gives 290 for fIndex 2.5. An entry with a
    // size of its own still uses the key's length here.
    const float offset = e.SPos[AxisIndex()] + (fIndex - float(k)) * KeyLength(e.EKey);
    ScrollToPosition(PositionFor(offset), duration, true);
}

RecurWrapScrollItem* RecurWrapScroll::RecurItem(int idx) const {
    if (idx < 0 || idx >= RecurCount()) return nullptr;
    return list_recurElts[std::size_t(idx)].Get();
}

void RecurWrapScroll::Clear() {
    dict_recurElts.clear();
    dict_eltSize.clear();
    list_recurElts.clear();
}

void RecurWrapScroll::SetMaxIndexChangeFunc(Function func) {
    Replace(maxIndexChangeFunc, std::move(func));
}

void RecurWrapScroll::SetPageChangeFunc(Function func) {
    Replace(pageChangeFunc, std::move(func));
}

void RecurWrapScroll::SetTargetIndexReachFunc(Function func) {
    Replace(targetIndexReachFunc, std::move(func));
}

void RecurWrapScroll::StartReachIndexChangeMonitor(Function func, float _tIndex, float _symbol) {
    if (!func) return;
    // A monitor still waiting is released without being called.
    Replace(indexReachFunc, std::move(func));
    indexTarget = _tIndex + 1;
    indexTargetSymbol = _symbol;
}

void RecurWrapScroll::Describe(platform::reflect::ClassBuilder<RecurWrapScroll>& c) {
    using platform::reflect::Access;
    using platform::reflect::Defaults;
    using widgets::scroll::detail::ReadMember;
    using widgets::scroll::detail::WriteMember;
    using Self = RecurWrapScroll;
    constexpr Access kRead = Access::Read;
    // The Defaults repeat the default arguments of the C++ declarations, so both have to change
    // together. The listener fields are read-only here; scripts set them through the Set methods
    // and StartReachIndexChangeMonitor, which release the function they replace.
    c.Name("RecurWrapScroll")
        .Base<LiteScroll>()
        .Field("fAlignAfterStop", &Self::fAlignAfterStop)
        .Field("dict_recurElts", &Self::dict_recurElts)
        .Field("list_recurElts", &Self::list_recurElts)
        .Property("list_settings", &Self::ListSettings)
        .Field("dict_eltSize", &Self::dict_eltSize, kRead)
        .Field("contentSize", &Self::contentSize, kRead)
        .Field("m_minIndex", &Self::m_minIndex, kRead)
        .Field("m_maxIndex", &Self::m_maxIndex, kRead)
        .Field("m_pageIndex", &Self::m_pageIndex, kRead)
        .Field("maxIndexChangeFunc", &Self::maxIndexChangeFunc, kRead)
        .Field("pageChangeFunc", &Self::pageChangeFunc, kRead)
        .Field("targetIndexReachFunc", &Self::targetIndexReachFunc, kRead)
        .Field("indexTarget", &Self::indexTarget, kRead)
        .Field("indexTargetSymbol", &Self::indexTargetSymbol, kRead)
        .Field("indexReachFunc", &Self::indexReachFunc, kRead)
        .Property("AlignAfterStop", &ReadMember<&Self::fAlignAfterStop>, &WriteMember<&Self::fAlignAfterStop>)
        .Property("ScrollCount", &Self::ScrollCount)
        .Property("RecurCount", &Self::RecurCount)
        .Method("AddRecurElt", &Self::AddRecurElt, Defaults(true, 1))
        .Method("AddListElt", &Self::AddListElt, Defaults(false, false))
        .Method("AddListEltCustom", &Self::AddListEltCustom, Defaults(false, false))
        .Method("ResetNormalArea", &Self::ResetNormalArea, Defaults(false))
        .Method("ScrollToIndex", &Self::ScrollToIndex, Defaults(0.0f, false))
        .Method("RecurItem", &Self::RecurItem)
        .Method("Clear", &Self::Clear)
        .Method("SetMaxIndexChangeFunc", &Self::SetMaxIndexChangeFunc)
        .Method("SetPageChangeFunc", &Self::SetPageChangeFunc)
        .Method("SetTargetIndexReachFunc", &Self::SetTargetIndexReachFunc)
        .Method("StartReachIndexChangeMonitor", &Self::StartReachIndexChangeMonitor);
}
