/*
 * Checks a recycling scroll list, in which templates registered under a key fill pools of items,
 * entries are laid out one after another by key, and pooled items move to the entries that meet
 * the viewport. MakeList builds the common twelve-entry list, JumpTo puts the viewport at a chosen
 * offset, and Shown condenses the visible result into one string. Functions made by Note write to
 * a shared journal, so call order is checked along with final state, and the tests clear the
 * journal before the step they measure. Templates are registered before entries, since an entry
 * without a custom size takes its length from its key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/scroll/lite_fixture.h"

namespace litetest {
namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::ui::UiElement;

// Tests that measure time pass this step explicitly, so durations turn into frame counts: 0.3 s is
// 18 frames and 0.5 s is 30.
constexpr double kFrame = 1.0 / 60;

// Twelve entries of the keys "a" (100 long) and "b" (50 long), the fourth with a custom length of 200,
// spaced 10 apart: 1,120 units of content.
struct Entry {
    const char* key;
    float custom;  // 0: the key's size
};
// The spans are 10-110, 120-170, 180-230, 240-440, 450-550, 560-610, 620-720, 730-780, 790-840,
// 850-950, 960-1010 and 1020-1120. The positions and ranges expected further down are worked out
// from these, so resizing one entry shifts the expectations for those after it.
constexpr Entry kEntries[] = {{"a", 0}, {"b", 0}, {"b", 0}, {"a", 200}, {"a", 0}, {"b", 0},
                              {"a", 0}, {"b", 0}, {"b", 0}, {"a", 0},   {"b", 0}, {"a", 0}};

class RecurListTest : public LiteScrollTest {
protected:
    // A list over a viewport 250 long with the entries above; its items note their updates ("u(item,
    // entry,key)") and the list its visible ranges ("range(last,first)"). It has started.
    RecurWrapScroll* MakeList(bool vertical = true, float viewportLength = 250) {
        // The size across the axis matches the viewport and plays no part in the layout along it.
        const float across = vertical ? 300.0f : 200.0f;
        auto* list = MakeView<RecurWrapScroll>(
            {.cls = "RecurWrapScroll",
             .vertical = vertical,
             .viewport = vertical ? Vector2(across, viewportLength) : Vector2(viewportLength, across),
             .fields = R"("fSpacing": 10)"});
        auto size = [&](float length) {
            return vertical ? Vector2(across, length) : Vector2(length, across);
        };
        list->AddRecurElt(MakeTemplate("A", size(100), vertical), "a");
        list->AddRecurElt(MakeTemplate("B", size(50), vertical), "b");
        // The items exist only once the templates are registered, and the first updates come with
        // the entries, so the functions are set between the two. Setting them later would lose the
        // initial notes.
        for (int i = 0; i < list->RecurCount(); ++i) list->RecurItem(i)->SetUpdateFunc(Note("u"));
        list->SetMaxIndexChangeFunc(Note("range"));
        const int count = int(std::size(kEntries));
        // The first flag starts the entries afresh and the last flag closes the run, so each must
        // be given exactly once, at the two ends.
        for (int i = 0; i < count; ++i) {
            const Entry& e = kEntries[i];
            if (e.custom > 0)
                list->AddListEltCustom(e.key, size(e.custom), i == 0, i == count - 1);
            else
                list->AddListElt(e.key, i == 0, i == count - 1);
        }
        engine.Frames(4);  // started, and past Init's re-measure countdown
        return list;
    }
    // Jumps so the viewport starts `p` units into the content, and runs a frame.
    void JumpTo(RecurWrapScroll& list, float p) {
        // The scrollable range is the content less the viewport, 1,120 - 250 = 870 here. A
        // vertical normalized position runs from 1 at the top down to 0, hence the 1 - n: p = 310
        // gives n = 0.356 and a position of 0.644. A `p` outside the range gives a position
        // outside 0 to 1, which the edge cases rely on.
        const float n = p / list.normalizedArea[list.vertical ? 1 : 0];
        list.ScrollToPosition(list.vertical ? Vector2(0, 1 - n) : Vector2(n, 0), 0);
        engine.Frames(1);
    }
    // The visible entries: index and the key of the item showing it ("3a"), "?" for an item that is
    // hidden or not at the entry's start, "-" for an entry without an item.
    static std::string Shown(const RecurWrapScroll& list) {
        std::string out;
        // A negative first index ends the loop at once, so a list without a visible range gives an
        // empty string.
        for (int t = list.m_minIndex; t >= 0 && t <= list.m_maxIndex; ++t) {
            out += (out.empty() ? "" : ",") + std::to_string(t);
            const RecurWrapScrollItem* item = ItemShowing(list, t);
            if (!item) {
                out += "-";
                continue;
            }
            const RecurWrapScroll::EltSetting& e = list.list_settings[std::size_t(t)];
            // Entry positions grow downwards while anchored y grows upwards, so an entry starting
            // at 120 needs its item at (0, -120). The comparison is exact, which makes an item
            // left at an earlier entry's place show up as "?".
            const Vector2 at = item->Owner()->GetComponent<UiElement>()->AnchoredPosition();
            const bool placed = at == (list.vertical ? Vector2(0, -e.SPos.y) : Vector2(e.SPos.x, 0));
            out += placed && item->Owner()->IsActiveSelf() ? item->listparam_str : "?";
        }
        return out;
    }
    // Matches on the entry number an item holds and not on whether it is active, so that Shown can
    // tell a hidden item ("?") from a missing one ("-"). Dead handles are skipped, and null means
    // no item holds the entry.
    static const RecurWrapScrollItem* ItemShowing(const RecurWrapScroll& list, int entry) {
        for (const auto& h : list.list_recurElts)
            if (h && h->listparam == entry) return h.Get();
        return nullptr;
    }
};

// The start offset and the spacing both come before the first entry, and the end offset is added
// to the last entry's end. In the vertical mixed case entry 0 starts at 5 + 10 = 15, and the last
// "b" runs from 225 to 275 + 7 = 282. The unknown key gets an empty span at 215 without any
// spacing. The offsets of 100 lie across the axis and must not count.
TEST_F(RecurListTest, EntriesSpanTheirSizesAfterTheSpacingAndOffsets) {
    const struct {
        const char* name;
        bool vertical;
        const char* offsets;
        std::vector<Entry> entries;
        std::vector<std::pair<float, float>> spans;  // along the axis
        float content;
    } cases[] = {
        {"three of a kind",
         true,
         "",
         {{"a", 0}, {"a", 0}, {"a", 0}},
         {{10, 110}, {120, 220}, {230, 330}},
         330},
        {"vertical, mixed, with offsets",
         true,
         R"(, "fTopOffset": 5, "fBottomOffset": 7, "fLeftOffset": 100, "fRightOffset": 100)",
         {{"a", 0}, {"b", 0}, {"a", 30}, {"unknown", 0}, {"b", 0}},
         {{15, 115}, {125, 175}, {185, 215}, {215, 215}, {225, 282}},
         282},
        {"horizontal, mixed, with offsets",
         false,
         R"(, "fLeftOffset": 3, "fRightOffset": 4, "fTopOffset": 100, "fBottomOffset": 100)",
         {{"a", 0}, {"b", 20}, {"a", 0}},
         {{13, 113}, {123, 143}, {153, 257}},
         257},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = MakeView<RecurWrapScroll>({.cls = "RecurWrapScroll",
                                                .vertical = c.vertical,
                                                .fields = std::string(R"("fSpacing": 10)") + c.offsets});
        auto size = [&](float length) { return c.vertical ? Vector2(300, length) : Vector2(length, 200); };
        list->AddRecurElt(MakeTemplate("A", size(100), c.vertical), "a");
        list->AddRecurElt(MakeTemplate("B", size(50), c.vertical), "b");
        const int count = int(c.entries.size());
        for (int i = 0; i < count; ++i) {
            const Entry& e = c.entries[std::size_t(i)];
            if (e.custom > 0)
                list->AddListEltCustom(e.key, size(e.custom), i == 0, i == count - 1);
            else
                list->AddListElt(e.key, i == 0, i == count - 1);
        }
        // Vector2 is indexed by axis, 0 for x and 1 for y, so the same checks serve both
        // directions and 1 - axis is the one across.
        const int axis = c.vertical ? 1 : 0;
        ASSERT_EQ(list->ScrollCount(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const RecurWrapScroll::EltSetting& e = list->list_settings[std::size_t(i)];
            EXPECT_EQ(e.EKey, c.entries[std::size_t(i)].key);
            EXPECT_FLOAT_EQ(e.SPos[axis], c.spans[std::size_t(i)].first);
            EXPECT_FLOAT_EQ(e.EPos[axis], c.spans[std::size_t(i)].second);
        }
        EXPECT_FLOAT_EQ(list->contentSize[axis], c.content);
        EXPECT_FLOAT_EQ(list->content->Size()[axis], c.content);
        EXPECT_FLOAT_EQ(list->content->SizeDelta()[1 - axis], 0)
            << "the content is sized along its axis only";
        // Each case gets a list of its own, so its view goes before the next one is made.
        platform::Destroy(list->Owner());
    }
}

// Pools of 4 "a" items (250 / 110 + 2) and 6 "b" items (250 / 60 + 2); the first free item of the key
// in creation order takes each entry that comes into view.
TEST_F(RecurListTest, ScrollingBothWaysReusesTheItemsOfEachKey) {
    RecurWrapScroll* list = MakeList();
    ASSERT_EQ(list->dict_recurElts["a"].size(), 4u);
    ASSERT_EQ(list->dict_recurElts["b"].size(), 6u);
    ASSERT_FLOAT_EQ(list->normalizedArea.y, 870);
    // The range listener is called before the items are updated, with the last index first. Entry
    // 3 starts at 240, just inside the viewport's 250.
    EXPECT_EQ(Notes(), "range(3,0),u(A_1,0,a),u(B_1,1,b),u(B_2,2,b),u(A_2,3,a)");
    EXPECT_EQ(Shown(*list), "0a,1b,2b,3a");
    // The steps build on each other, since which item is free depends on the earlier ones. At 310
    // the viewport covers 310-560: entry 5 starts exactly at 560 and counts as visible, and A_1
    // and B_1, done with entries 0 and 1, take entries 4 and 5. An item that leaves the view keeps
    // its entry until it is needed elsewhere: going from 870 back to 520, B_2 still holds entry 7,
    // so that entry returns without an update.
    const struct {
        float p;
        const char* shown;
        const char* notes;
    } steps[] = {
        {115, "1b,2b,3a", "range(3,1)"},
        {310, "3a,4a,5b", "range(5,3),u(A_1,4,a),u(B_1,5,b)"},
        {520, "4a,5b,6a,7b", "range(7,4),u(A_2,6,a),u(B_2,7,b)"},
        {690, "6a,7b,8b,9a", "range(9,6),u(B_1,8,b),u(A_1,9,a)"},
        {870, "9a,10b,11a", "range(11,9),u(B_1,10,b),u(A_2,11,a)"},
        {870, "9a,10b,11a", ""},
        {520, "4a,5b,6a,7b", "range(7,4),u(A_1,4,a),u(B_1,5,b),u(A_2,6,a)"},
        {525, "4a,5b,6a,7b", ""},
        {310, "3a,4a,5b", "range(5,3),u(A_2,3,a)"},
        {115, "1b,2b,3a", "range(3,1),u(B_1,1,b),u(B_2,2,b)"},
        {0, "0a,1b,2b,3a", "range(3,0),u(A_1,0,a)"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.p);
        journal.clear();
        JumpTo(*list, s.p);
        EXPECT_EQ(Shown(*list), s.shown);
        EXPECT_EQ(Notes(), s.notes);
    }
    EXPECT_EQ(list->RecurCount(), 10) << "scrolling made no items";
    // No more than two items of a key are in use at once on this path, so the third in each pool
    // has stayed hidden since it was made.
    EXPECT_FALSE(list->dict_recurElts["a"][2]->Owner()->IsActiveSelf()) << "never needed";
    EXPECT_FALSE(list->dict_recurElts["b"][2]->Owner()->IsActiveSelf());
}

// Drags down the list and back up again; at every frame each entry that meets the viewport lies in the
// reported range and shows in an item of its key at its start.
TEST_F(RecurListTest, EveryEntryInViewShowsWhileDraggingBothWays) {
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        RecurWrapScroll* list = MakeList(vertical);
        const int axis = vertical ? 1 : 0;
        // Moving towards later entries means dragging the content up in a vertical list and to the
        // left in a horizontal one.
        const Vector2 forward = vertical ? Vector2(0, 1) : Vector2(-1, 0);
        touch.Down(Centre(*list));
        for (int frame = 0; frame < 60; ++frame) {
            SCOPED_TRACE(frame);
            // Thirty moves of 30 ask for 900 units against a range of 870, so the drag also
            // reaches the far end before it turns back.
            touch.Move(forward * (frame < 30 ? 30.0f : -30.0f));
            const float top = Along(*list);
            const float bottom = top + list->viewportSize[axis];
            for (int t = 0; t < list->ScrollCount(); ++t) {
                const RecurWrapScroll::EltSetting& e = list->list_settings[std::size_t(t)];
                // Touching the viewport's edge counts as being in view, so only entries wholly
                // before or after it are skipped.
                if (e.EPos[axis] < top || e.SPos[axis] > bottom) continue;
                EXPECT_GE(t, list->m_minIndex);
                EXPECT_LE(t, list->m_maxIndex);
            }
            EXPECT_EQ(Shown(*list).find_first_of("?-"), std::string::npos) << Shown(*list);
        }
        touch.Up();
        EXPECT_EQ(list->RecurCount(), 10);
        platform::Destroy(list->Owner());
    }
}

// Three entries of 100 spaced 10 apart (spans 10-110, 120-220, 230-330) under a viewport of 100.
TEST_F(RecurListTest, TheVisibleRangeAtTheEdges) {
    // The range is 330 - 100 = 230, so -50 and 460 lie outside it on either side. When no entry
    // meets the viewport the nearest end must still be reported: at 460 the view covers 460-560,
    // beyond the last end at 330, and the range is entry 2 alone.
    const struct {
        const char* name;
        float p;
        int first, last;
    } cases[] = {
        {"between entries 0 and 1", 115, 1, 1},
        {"at the start: the first entry fills the view", 0, 0, 0},
        {"pulled past the start", -50, 0, 0},
        {"past the end: the last entry", 460, 2, 2},
    };
    auto* list = MakeView<RecurWrapScroll>(
        {.cls = "RecurWrapScroll", .viewport = {300, 100}, .fields = R"("fSpacing": 10)"});
    list->AddRecurElt(MakeTemplate("A", {300, 100}), "a");
    for (int i = 0; i < 3; ++i) list->AddListElt("a", i == 0, i == 2);
    engine.Frames(4);
    ASSERT_FLOAT_EQ(list->normalizedArea.y, 230);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JumpTo(*list, c.p);
        // Confirms that the position was neither clamped nor pulled back within the frame;
        // otherwise the two cases outside the range would check something else.
        EXPECT_NEAR(Along(*list), c.p, 1e-3);
        EXPECT_EQ(list->m_minIndex, c.first);
        EXPECT_EQ(list->m_maxIndex, c.last);
    }
}

TEST_F(RecurListTest, RegisteringATemplateFillsItsPool) {
    // A fitted pool holds the whole number of items that go into the viewport plus 2: 500 / 110
    // gives 4 + 2 = 6. With a scale of 2 along the axis the length is 200, so 500 / 210 gives 2 +
    // 2 = 4, and that scale multiplies both components of the stored key size. With neither length
    // nor spacing there is nothing to divide by, and the pool is just the 2.
    const struct {
        const char* name;
        Vector2 size;
        float scale;
        float spacing;
        bool fitView;
        int cacheCount;
        std::size_t items;
        Vector2 keySize;
    } cases[] = {
        {"fitted to 500 with 100 spaced 10", {300, 100}, 1, 10, true, 1, 6, {300, 100}},
        {"a cache of 3", {300, 100}, 1, 10, false, 3, 3, {300, 100}},
        {"scaled along the axis", {300, 100}, 2, 10, true, 1, 4, {600, 200}},
        {"items without length", {300, 0}, 1, 0, true, 1, 2, {300, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = MakeView<RecurWrapScroll>({.cls = "RecurWrapScroll", .viewport = {300, 500}});
        list->fSpacing = c.spacing;
        SceneObject* cell = MakeTemplate("Cell", c.size);
        cell->GetComponent<UiElement>()->SetLocalScale({1, c.scale, 1});
        list->AddRecurElt(cell, "k", c.fitView, c.cacheCount);
        ASSERT_EQ(list->dict_recurElts["k"].size(), c.items);
        EXPECT_EQ(list->dict_eltSize["k"], c.keySize);
        for (std::size_t i = 0; i < c.items; ++i) {
            SCOPED_TRACE(i);
            const RecurWrapScrollItem* item = list->dict_recurElts["k"][i].Get();
            EXPECT_EQ(item, list->RecurItem(int(i)));
            EXPECT_EQ(item->Owner()->Name(), "Cell_" + std::to_string(i + 1));
            EXPECT_EQ(item->Owner()->Parent(), list->content->Owner());
            EXPECT_FALSE(item->Owner()->IsActiveSelf());
            // A new item already knows its key but holds no entry, which -1 stands for.
            EXPECT_EQ(item->listparam_str, "k");
            EXPECT_EQ(item->listparam, -1);
        }
        // Registering the key again tops the pool up to a cache count, and only without fitView.
        list->AddRecurElt(cell, "k", true, 20);
        EXPECT_EQ(list->dict_recurElts["k"].size(), c.items);
        list->AddRecurElt(cell, "k", false, int(c.items) + 2);
        EXPECT_EQ(list->RecurCount(), int(c.items) + 2);
        // An index just outside either end gives null.
        EXPECT_EQ(list->RecurItem(-1), nullptr);
        EXPECT_EQ(list->RecurItem(list->RecurCount()), nullptr);
        platform::Destroy(list->Owner());
    }
}

TEST_F(RecurListTest, ScrollToIndexPutsAPointOfAnEntryAtTheViewportsStart) {
    RecurWrapScroll* list = MakeList();
    // The whole part of the index picks the entry and the fraction is a share of its key's length.
    // Each case starts where the one before it stopped: the two indices outside the entries must
    // leave the view at 850, where the animated case put it.
    const struct {
        float index;
        float duration;
        float p;
    } cases[] = {
        {1.5f, 0, 145},   // entry 1 starts at 120; half of "b" is 25
        {3.5f, 0, 290},   // half of the key's length, not of the custom 200
        {11.5f, 0, 870},  // clamped to the range
        {9, 0.3f, 850},   // animated
        {-1, 0, 850},     // outside the entries: nothing
        {12, 0, 850},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        list->ScrollToIndex(c.index, c.duration);
        if (c.duration > 0) {
            EXPECT_FLOAT_EQ(Along(*list), 870) << "not yet";
            // The animation lasts 18 of these frames; the two extra ones let it finish.
            engine.Frames(20, kFrame);
        }
        EXPECT_NEAR(Along(*list), c.p, 1e-3);
        EXPECT_EQ(Shown(*list).find_first_of("?-"), std::string::npos) << "items follow at once";
    }
}

// With a viewport of 250 the centre is p + 125: entry 5 starts at 560, entry 4 at 450 (key length 100).
TEST_F(RecurListTest, AReachMonitorFiresOnceWhenItsPointIsPassed) {
    RecurWrapScroll* list = MakeList();
    journal.clear();
    // The monitor watches the entry after the given index. For index 4 the point is 560, which the
    // centre reaches at p = 560 - 125 = 435, between the 434 and 436 of the path. For 3.5 it lies
    // halfway into entry 4, 450 + 50 = 500, so p = 375. A symbol of 1 waits for the point to be
    // passed forwards and -1 backwards.
    const struct {
        const char* name;
        float from;
        float index, symbol;
        std::vector<std::pair<float, const char*>> path;  // positions and the notes after each
    } cases[] = {
        {"forward past the start of entry 5",
         0,
         4,
         1,
         {{400, ""}, {434, ""}, {436, "reached"}, {800, "reached"}}},
        {"back before it", 800, 4, -1, {{500, ""}, {436, ""}, {434, "reached"}, {0, "reached"}}},
        {"half into entry 4", 0, 3.5f, 1, {{374, ""}, {376, "reached"}}},
        {"an entry that does not exist", 0, 11, 1, {{870, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JumpTo(*list, c.from);
        journal.clear();
        list->StartReachIndexChangeMonitor(Note("reached"), c.index, c.symbol);
        EXPECT_FLOAT_EQ(list->indexTarget, c.index + 1);
        for (const auto& [p, notes] : c.path) {
            SCOPED_TRACE(p);
            JumpTo(*list, p);
            // The journal is cleared once per case, so a single "reached" after the later
            // positions shows that the monitor did not fire again.
            EXPECT_EQ(Notes("reached"), notes);
        }
    }
    // A fired monitor lets go of its function; one started from the callback runs on.
    JumpTo(*list, 0);
    list->StartReachIndexChangeMonitor(
        platform::lua::Function(
            platform::reflect::Callable::Of([&](std::span<const platform::reflect::Value>) {
                journal.push_back("first");
                // Starting a monitor inside the callback replaces the one that is firing. Letting
                // go of the fired function must therefore not wipe out its successor, whose target
                // is entry 8 at 790, passed at p = 665.
                list->StartReachIndexChangeMonitor(Note("second"), 7, 1);
                return platform::reflect::Result<platform::reflect::Value>(platform::reflect::Value());
            })),
        1, 1);
    list->StartReachIndexChangeMonitor({}, 9, 1);  // no function: nothing changes
    EXPECT_FLOAT_EQ(list->indexTarget, 2);
    journal.clear();
    // The centre is now at 225, past entry 2's start at 180 but well short of 790, so only the
    // first monitor may fire.
    JumpTo(*list, 100);
    EXPECT_EQ(Notes("first"), "first");
    EXPECT_EQ(Notes("second"), "");
    JumpTo(*list, 700);
    EXPECT_EQ(Notes("first"), "first");
    EXPECT_EQ(Notes("second"), "second");
    // With no successor started, the second monitor leaves the target at -1 and the function
    // empty.
    EXPECT_FLOAT_EQ(list->indexTarget, -1);
    EXPECT_FALSE(list->indexReachFunc);
}

TEST_F(RecurListTest, PageChangesAreReported) {
    RecurWrapScroll* list = MakeList();
    list->SetPageChangeFunc(Note("page"));
    list->SetPageChangeFunc({});  // a nil listener leaves the old one
    journal.clear();
    // The page is p / 250 rounded half up: it changes at 125, 375, ...
    const struct {
        float p;
        int page;
        const char* notes;
    } steps[] = {
        {100, 0, ""}, {130, 1, "page"}, {300, 1, "page"}, {400, 2, "page,page"}, {100, 0, "page,page,page"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.p);
        JumpTo(*list, s.p);
        EXPECT_EQ(list->m_pageIndex, s.page);
        EXPECT_EQ(Notes("page"), s.notes);
    }
}

// After a fling comes to rest, the entry covering the line 200 units into the viewport is reported and
// then centred on that line in 0.5 s; the end of that alignment is no further stop.
TEST_F(RecurListTest, AfterAStopTheEntryUnderTheLineIsCentredOnIt) {
    RecurWrapScroll* list = MakeList();
    list->fAlignAfterStop = 200;
    list->SetTargetIndexReachFunc(Note("reach"));
    list->endScrollAction = Note("end");
    touch.Down(Centre(*list));
    touch.Move({0, 20}, 3);
    touch.Up({0, 20});
    // The limit of 600 frames, 10 s, keeps a fling that never settles from hanging the run; the
    // assertion after the loop then fails.
    int frames = 0;
    while (list->decelerating && frames++ < 600) engine.Frames(1, kFrame);
    ASSERT_FALSE(list->decelerating);
    // Taken as soon as the fling ends, before the alignment has moved the view, because the entry
    // is chosen from the resting position.
    const float line = Along(*list) + 200;
    int covering = -1;
    for (int t = 0; t < list->ScrollCount() && covering < 0; ++t)
        if (list->list_settings[std::size_t(t)].SPos.y <= line &&
            line < list->list_settings[std::size_t(t)].EPos.y)
            covering = t;
    // The 10 units of spacing between entries belong to none of them, so a resting place with the
    // line in such a gap would leave nothing to compare with.
    ASSERT_GE(covering, 0) << "the fling stopped at " << Along(*list);
    EXPECT_EQ(Notes("reach"), "reach(" + std::to_string(covering) + ")");
    EXPECT_TRUE(list->aligning);
    const RecurWrapScroll::EltSetting& e = list->list_settings[std::size_t(covering)];
    const float target = (e.SPos.y + e.EPos.y) / 2 - 200;
    // The alignment takes 30 frames, so checking at 29 and at 31 brackets its end without
    // depending on rounding in the last step.
    engine.Frames(29, kFrame);
    EXPECT_TRUE(list->m_bscrollTargeting) << "still aligning at 29 frames";
    engine.Frames(2, kFrame);
    EXPECT_FALSE(list->m_bscrollTargeting);
    EXPECT_FALSE(list->aligning);
    EXPECT_NEAR(Along(*list), target, 1e-2);
    engine.Frames(60, kFrame);
    EXPECT_EQ(Notes("reach"), "reach(" + std::to_string(covering) + ")") << "one alignment";
    EXPECT_EQ(Notes("end"), "") << "this list never calls endScrollAction";
}

TEST_F(RecurListTest, StartingTheEntriesAgainFreesEveryItem) {
    RecurWrapScroll* list = MakeList();
    JumpTo(*list, 310);
    list->AddListElt("b", true);
    EXPECT_EQ(list->ScrollCount(), 1);
    // The new run holds one "b": 10 of spacing + 50.
    EXPECT_FLOAT_EQ(list->contentSize.y, 60);
    for (const auto& h : list->list_recurElts) {
        EXPECT_EQ(h->listparam, -1);
        EXPECT_FALSE(h->Owner()->IsActiveSelf());
    }
    // The view stays where it was, past the new end: the last entry is the one in view.
    journal.clear();
    list->AddListElt("a", false, true);
    // The content is now 60 + 10 + 100 = 170, which fits in the viewport of 250.
    EXPECT_FALSE(list->needScroll);
    EXPECT_EQ(Notes(), "range(1,1),u(A_1,1,a)");
    list->ScrollToIndex(0);
    // Entry 0 starts at 10, but content shorter than the viewport leaves no room to scroll, so the
    // view goes to 0. Entry 1 stays in A_1, which is why only B_1 is updated.
    EXPECT_FLOAT_EQ(Along(*list), 0);
    EXPECT_EQ(Notes(), "range(1,1),u(A_1,1,a),range(1,0),u(B_1,0,b)");
    EXPECT_EQ(Shown(*list), "0b,1a");
    // An item's ExeUpdate repeats the call for the entry it shows, and does nothing while it shows none;
    // giving an item the entry it shows calls nothing.
    journal.clear();
    list->RecurItem(0)->ExeUpdate();
    list->RecurItem(1)->ExeUpdate();
    list->RecurItem(0)->UpdateInList(1);
    EXPECT_EQ(Notes(), "u(A_1,1,a)");
    list->RecurItem(0)->UpdateInList(5);
    EXPECT_EQ(Notes(), "u(A_1,1,a),u(A_1,5,a)");
}

TEST_F(RecurListTest, RefittingPoolsAndClearing) {
    RecurWrapScroll* list = MakeList();
    RecurWrapScrollItem* secondB = list->dict_recurElts["b"][1].Get();
    ASSERT_EQ(secondB->listparam, 2);
    // Refitting copies a pool's second item and goes by the mark on that item. The "a" pool would
    // need 400 / 110 + 2 = 5 items but stays at 4 without it.
    secondB->fitView = true;
    // A taller viewport: the "b" pool grows to 400 / 60 + 2 = 8 with copies of its second item.
    list->viewport->SetSizeWithCurrentAnchors(platform::ui::Axis::Vertical, 400);
    list->ResetNormalArea();
    const auto& pool = list->dict_recurElts["b"];
    ASSERT_EQ(pool.size(), 8u);
    EXPECT_EQ(pool[6]->Owner()->Name(), "B_2_7");
    EXPECT_EQ(pool[7]->Owner()->Name(), "B_2_8");
    EXPECT_EQ(list->dict_recurElts["a"].size(), 4u) << "its second item is not marked";
    EXPECT_EQ(list->RecurCount(), 12);
    // The copied item holds entry 2 at that moment. A copy that kept this number would be taken
    // for the item showing the entry.
    int showingTwo = 0;
    for (const auto& h : list->list_recurElts) showingTwo += h->listparam == 2;
    EXPECT_EQ(showingTwo, 1) << "a copy of an item in use shows nothing of its own";
    EXPECT_EQ(Shown(*list).find_first_of("?-"), std::string::npos) << Shown(*list);

    // Clear empties the list's own handles, so they are copied first to check afterwards that the
    // objects are still alive.
    const std::vector<platform::Handle<RecurWrapScrollItem>> items = list->list_recurElts;
    list->Clear();
    EXPECT_EQ(list->RecurCount(), 0);
    EXPECT_TRUE(list->dict_recurElts.empty());
    EXPECT_TRUE(list->dict_eltSize.empty());
    EXPECT_EQ(list->RecurItem(0), nullptr);
    EXPECT_EQ(list->ScrollCount(), 12) << "the entries stay";
    for (const auto& h : items) EXPECT_TRUE(h) << "the items' objects stay";
    EXPECT_TRUE(items[0]->Owner()->IsActiveSelf());
    JumpTo(*list, 500);
    // The range is still computed from the entries that were kept: with the viewport now 400 long
    // it covers 500-900, which meets entries 4 to 9.
    EXPECT_EQ(Shown(*list), "4-,5-,6-,7-,8-,9-") << "no items to show the entries in";
}

TEST_F(RecurListTest, ListenersThatDestroyTheListEndTheUpdate) {
    for (const bool fromItem : {false, true}) {
        SCOPED_TRACE(fromItem ? "an item's update" : "the range listener");
        RecurWrapScroll* list = MakeList();
        // The handle turns false when the list is destroyed, whereas the raw pointer would dangle.
        // The callback holds its own copy and tests it, so a further call after the destruction
        // does nothing.
        const platform::Handle<RecurWrapScroll> handle(list);
        auto destroy = platform::lua::Function(
            platform::reflect::Callable::Of([handle](std::span<const platform::reflect::Value>) {
                if (handle) platform::Destroy(handle->Owner());
                return platform::reflect::Result<platform::reflect::Value>(platform::reflect::Value());
            }));
        if (fromItem)
            for (int i = 0; i < list->RecurCount(); ++i) list->RecurItem(i)->SetUpdateFunc(destroy);
        else
            list->SetMaxIndexChangeFunc(destroy);
        // The destruction happens inside this jump, while the list is still handling its change of
        // range, so the list must not touch its own members once the callback returns.
        JumpTo(*list, 600);
        EXPECT_FALSE(handle);
        engine.Frames(2);
    }
}

TEST_F(RecurListTest, DestructionReleasesEveryFunction) {
    RecurWrapScroll* list = MakeList();
    list->SetPageChangeFunc(Note("page"));
    list->SetTargetIndexReachFunc(Note("reach"));
    list->StartReachIndexChangeMonitor(Note("reached"), 5, 1);
    list->endScrollAction = Note("end");
    // One count for the fixture's own token, 10 for the items' update functions and 5 for the
    // list's functions: range, page, reach, monitor and end of scroll.
    EXPECT_EQ(token.use_count(), 1 + 10 + 5);
    platform::Destroy(list->Owner());
    engine.Frames(1);  // items that never showed had no hooks: theirs go with their memory
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace litetest
