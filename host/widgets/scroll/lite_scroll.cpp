/*
 * Turns drags, coasting and timed animations into one normalized position and places the content
 * from it. The pointer handlers and the per-frame update compute new positions, and
 * syncContentPosition stores them and moves the content. The late step then compares the result
 * with the last one it saw and tells the items and the scroll bar. Conversions between content
 * units and normalized units divide by the measured range, so they run only while needScroll is
 * true. Each place where a motion may end calls checkScrollStopped, which reports only when no
 * other motion is left.
 */
#include "host/widgets/scroll/lite_scroll.h"

#include <cmath>

#include "host/widgets/scroll/lite_scroll_item.h"
#include "host/widgets/scroll/lite_scroll_slider.h"
#include "host/widgets/scroll/member_property.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"

using platform::Handle;
using platform::Vector2;
using platform::ui::PointerData;
using platform::ui::UiElement;

namespace {

// "Greater than this" reads "greater than 0"; 1 + kEpsilon is 1 in single precision.
constexpr float kEpsilon = platform::kSmallestPositiveFloat;
// An overshoot of o normalized units moves the content by 1 / (1 + kElasticPull * o) of the pull.
constexpr float kElasticPull = 20;
// Each frame of coasting past an end takes between these two from the deceleration ratio.
constexpr float kElasticCutMin = 0.1f;
constexpr float kElasticCutMax = 0.5f;
// Coasting slower than this (normalized units per second) has stopped.
constexpr float kStoppedSpeed = 0.01f;
constexpr float kReleaseGlideSeconds = 0.2f;
constexpr float kCoastGlideSeconds = 0.06f;
constexpr float kManualGlideSeconds = 0.2f;
// Squared change of the position below which the late step sees no movement.
constexpr float kMovedSquared = 1e-10f;

Vector2 Clamp01(Vector2 v) {
    return {platform::Clamp01(v.x), platform::Clamp01(v.y)};
}

}  // namespace

void LiteScroll::OnStart() {
    // This precedes Init so that the bar is initialised with the starting position. A horizontal
    // view keeps the position it already has.
    if (vertical) syncContentPosition(0, reverse ? 0.0f : 1.0f);
    Init(false);
}

void LiteScroll::OnDestroy() {
    for (platform::lua::Function* f : {&beginDragAction, &endScrollAction, &upLeftReleaseAction,
                                       &downRightReleaseAction, &upLeftHintAction, &downRightHintAction})
        f->Release();
}

void LiteScroll::Init(bool needLateUpdate_) {
    // Storing false here also ends a deferred Init; otherwise OnUpdate would run it again every
    // frame.
    needLateUpdate = needLateUpdate_;
    if (!needLateUpdate) {
        if (const UiElement* v = viewport.Get()) viewportSize = v->Size();
        // While a countdown runs, the flag is still set from the Init that began it, and afterInit
        // measures again anyway.
        if (_dirtyCount <= 0) {
            _dirty = true;
            UpdateArea();
        }
        // OnLateUpdate measures before it counts down, so 3 gives three more measurements, which
        // pick up sizes that settle after this frame.
        _dirtyCount = 3;
    }
    afterInit();
}

void LiteScroll::SetDirty(bool dirty) {
    if (_dirtyCount <= 0) {
        // Without a countdown the flag stays as set here: OnLateUpdate clears it only when a
        // countdown reaches 0, so true means measuring in every late step until it is reset.
        _dirty = dirty;
        UpdateArea();
    } else if (_dirtyCount == 1 && dirty) {
        _dirtyCount = 2;
    }
}

void LiteScroll::afterInit() {
    // The layout comes first because it sets the content size from which UpdateArea derives the
    // range.
    if (align) alignItems();
    UpdateArea();
}

void LiteScroll::UpdateArea() {
    if (!_dirty) return;
    const UiElement* c = content.Get();
    if (!c) return;
    // The unit vector zeroes the range across the axis: content of 1000 x 300 in a horizontal
    // viewport of 400 x 300 gives (600, 0).
    normalizedArea = Vector2::Scale(c->Size() - viewportSize, AxisUnit());
    if (shrinkable) normalizedArea = Vector2::Max(normalizedArea, {1, 1});
    const float range = normalizedArea[AxisIndex()];
    needScroll = range > 0;
    const Vector2 anchored = c->AnchoredPosition();
    // Catches content that shrank under the view. If a vertical range drops to 200 while the
    // content sits at 500, n.y = 0 brings it to 200; the horizontal case mirrors this with
    // negative x and n.x = 1.
    if (range > 0 && (vertical ? range < anchored.y : range < -anchored.x)) {
        if (vertical)
            syncContentPosition(0, 0);
        else
            syncContentPosition(1, 0);
    }
    // Runs on every dirty pass, whether or not the size differs from the last one.
    OnContentSizeChanged();
}

void LiteScroll::OnContentSizeChanged() {
    LiteScrollSlider* bar = sliderBar.Get();
    const UiElement* c = content.Get();
    if (!bar || !c) return;
    // The bar keeps this callback, so it captures a handle instead of a bare pointer; once the
    // view is gone the callback returns false without touching it.
    const Handle<LiteScroll> self(this);
    bar->Init(vertical, viewportSize, c->Size(), _normalizedPosition, [self](Vector2 position) {
        if (!self) return false;
        self->syncContentPosition(position.x, position.y);
        return true;
    });
}

void LiteScroll::alignItems() {
    UiElement* c = content.Get();
    if (!c) return;
    const std::vector<platform::SceneObject*> children = c->Owner()->ChildrenSnapshot();
    // Both loops filter through this, so children without a LiteScrollItem neither add to the
    // length nor take a place.
    auto item = [](platform::SceneObject* child) -> UiElement* {
        return child->GetComponent<LiteScrollItem>() ? child->GetComponent<UiElement>() : nullptr;
    };
    // Lengths are summed for both axes and the unit vector picks one below. Each item adds its
    // spacing, the last one too: two items 100 wide with spacing 10 and margins of 5 give 5 + 110
    // + 110 + 5 = 230.
    float ex = fLeftOffset, ey = fTopOffset;
    for (platform::SceneObject* child : children)
        if (const UiElement* e = item(child)) {
            ex += e->Size().x + fSpacing;
            ey += e->Size().y + fSpacing;
        }
    const Vector2 u = AxisUnit();
    c->SetSizeDelta({(ex + fRightOffset) * u.x, (ey + fBottomOffset) * u.y});
    float h = reverse ? fRightOffset : fLeftOffset;
    float l = reverse ? fBottomOffset : fTopOffset;
    // Items run rightwards in a horizontal view, downwards in a vertical one and upwards in a
    // reversed vertical one; the zero component keeps them at 0 across the axis.
    const Vector2 d = !vertical ? Vector2(1, 0) : (reverse ? Vector2(0, 1) : Vector2(0, -1));
    for (platform::SceneObject* child : children)
        if (UiElement* e = item(child)) {
            e->SetAnchoredPosition({h * d.x, l * d.y});
            h += e->Size().x + fSpacing;
            l += e->Size().y + fSpacing;
        }
}

void LiteScroll::syncContentPosition(float _newX, float _newY) {
    const int axis = AxisIndex();
    const float v = axis == 0 ? _newX : _newY;
    const float o = _normalizedPosition[axis];
    float c = v;
    // In any other state the value is applied unchanged, so jumps and glides can cross or leave an
    // overscrolled stretch without resistance.
    if (holding || decelerating) {
        const bool wasExceeding = exceeding;
        if (v < -kEpsilon) {
            if (boundsLock) {
                c = 0;
                exceeding = false;
            } else {
                exceeding = true;
                // Only the step from the old position is damped, not the whole overshoot: from o =
                // 0 a request for v = -0.05 is divided by 1 + 20 * 0.05 = 2 and lands at -0.025.
                c = o + (v - o) / (1 + kElasticPull * -v);
            }
        } else if (v > 1 + kEpsilon) {
            if (boundsLock) {
                c = 1;
                exceeding = false;
            } else {
                exceeding = true;
                c = o + (v - o) / (1 + kElasticPull * (v - 1));
            }
        }
        if (exceeding) {
            if (!wasExceeding) {
                // Folds the ratio reached so far into the speed. Their product, the actual
                // coasting speed, stays the same, while the cuts below start from a full 1.
                lastSpeed *= decelerationRatio;
                decelerationRatio = 1;
            } else if (decelerating) {
                // Each further step past the end costs at least 0.1 of the ratio, so the coast
                // ends within about ten frames. With elasticRate 100, a step of 0.002 costs 0.2.
                // Coast sees the lowered ratio right after its SetPosition call.
                decelerationRatio -=
                    platform::Clamp(std::abs((v - o) * elasticRate), kElasticCutMin, kElasticCutMax);
            }
        }
    }
    _normalizedPosition[axis] = c;
    ApplyContentPosition();
}

void LiteScroll::ApplyContentPosition() {
    UiElement* c = content.Get();
    if (!c) return;
    const Vector2 a = normalizedArea;
    const Vector2 n = _normalizedPosition;
    // After a measurement the range across the axis is 0 unless `shrinkable`, so this also puts
    // the content at 0 on that axis.
    c->SetAnchoredPosition(vertical ? Vector2(a.x * (0 - n.x), a.y * (1 - n.y))
                                    : Vector2(-n.x * a.x, -a.y * n.y));
}

void LiteScroll::OnInitializePotentialDrag(PointerData& eventData) {
    if (DragInterface* fallback = event_fallback.Get()) fallback->OnInitializePotentialDrag(eventData);
    releaseState = ReleaseState::None;
    // The animation is dropped without a stop report, since the view is now held rather than at
    // rest.
    m_bscrollTargeting = false;
    holding = true;
    // syncContentPosition leaves this set when the position comes back into range, so each new
    // hold has to clear it.
    exceeding = false;
    // Left set, this would swallow the stop report of the coming release.
    aligning = false;
    switchDeceleration(false);
}

void LiteScroll::OnBeginDrag(PointerData& eventData) {
    if (DragInterface* fallback = event_fallback.Get()) fallback->OnBeginDrag(eventData);
    beginDragAction.CallAndLog();
}

void LiteScroll::OnDrag(PointerData& eventData) {
    const int axis = AxisIndex();
    // Decided anew for each event. With a ratio of 5, a step of 2 along and 11 across is handed on
    // (10 < 11), while 3 along and 11 across is not. Without a live fallback the step moves this
    // view.
    if (std::abs(eventData.delta[axis]) * fallback_ratio < std::abs(eventData.delta[1 - axis])) {
        if (DragInterface* fallback = event_fallback.Get()) {
            fallback->OnDrag(eventData);
            return;
        }
    }
    if (!holding) return;
    // A frame without elapsed time keeps the last speed rather than dividing by zero.
    if (const auto dt = float(platform::Time::DeltaTime()); dt > 0) {
        const Vector2 moved =
            platform::Input::TouchCount() > 0 ? platform::Input::GetTouch(0).deltaPosition : eventData.delta;
        // Each step overwrites the speed, so a release coasts with that of the last step, not an
        // average over the drag.
        lastSpeed = moved / dt;
    }
    moveScroll(eventData.delta);
}

void LiteScroll::OnEndDrag(PointerData& eventData) {
    if (DragInterface* fallback = event_fallback.Get()) fallback->OnEndDrag(eventData);
    // The fallback's handler may have destroyed this view, hence the check after the call.
    if (!holding || !IsAlive()) return;
    // Cleared before the steps below, because checkScrollStopped stays silent while the view is
    // held.
    holding = false;
    checkReleaseAction();
    // The release callback runs script code that may destroy the view. The glide back is tried
    // before coasting because switchDeceleration(true) clears `exceeding`, on which that decision
    // rests.
    if (!IsAlive() || resetContentPosition(kReleaseGlideSeconds)) return;
    switchDeceleration(true);
    // Reports the stop at once when the release was too slow to coast; otherwise `decelerating`
    // keeps it silent.
    checkScrollStopped();
}

void LiteScroll::moveScroll(Vector2 delta) {
    const UiElement* c = content.Get();
    // needScroll guarantees a positive range, so the divisions below cannot be by zero.
    if (!needScroll || !c) return;
    // Inverts ApplyContentPosition, starting from where the content really is. With a horizontal
    // range of 600 and the content at -150, a delta of -30 gives 180 / 600 = 0.3.
    const Vector2 anchored = c->AnchoredPosition() + delta;
    if (vertical)
        syncContentPosition(_normalizedPosition.x, 1 - anchored.y / normalizedArea.y);
    else
        syncContentPosition(-anchored.x / normalizedArea.x, _normalizedPosition.y);
}

void LiteScroll::moveScrollManually(Vector2 delta) {
    if (!needScroll) return;
    moveScroll(delta);
    // If the move stayed in range, the target equals the current position: the animation stands
    // still for its duration and then reports the stop.
    ScrollToPosition(Clamp01(_normalizedPosition), kManualGlideSeconds, false);
}

void LiteScroll::switchDeceleration(bool enable) {
    if (!needScroll) return;
    if (platform::Input::TouchCount() > 0) {
        const platform::Touch touch = platform::Input::GetTouch(0);
        // Averages the last drag speed with the touch's current one, which tempers a jerk or a
        // pause just before the release. The time check avoids dividing by zero.
        if (touch.deltaTime > kEpsilon)
            lastSpeed = (lastSpeed + touch.deltaPosition / touch.deltaTime) * 0.5f;
    }
    decelerating = enable;
    if (!enable) return;
    // Content moving right or up lowers the normalized position, hence the minus signs; the zero
    // drops the speed across the axis.
    const Vector2 toNormalized = vertical ? Vector2(0, -1) : Vector2(-1, 0);
    // From units per second to ranges per second: -3000 along x with a rate of 0.2 and a range of
    // 600 becomes 3000 * 0.2 / 600 = 1.
    lastSpeed = Vector2::Scale(lastSpeed, toNormalized) * decelerationRate / normalizedArea[AxisIndex()];
    decelerationRatio = 1;
    // The starting point of the curve that Coast advances: 0.5 for decelerationStart 2.
    decelerationGrow = 1 / decelerationStart;
    exceeding = false;
    if (lastSpeed.Magnitude() <= decelerationSpeedThreshold) {
        lastSpeed = {};
        decelerating = false;
    }
}

void LiteScroll::OnUpdate() {
    const auto dt = float(platform::Time::DeltaTime());
    if (needLateUpdate) Init(false);
    if (m_bscrollTargeting) {
        if (m_scrollDuration <= 0) {
            m_bscrollTargeting = false;
            checkScrollStopped();
            return;
        }
        m_scrollDelta += dt;
        if (m_scrollDelta > m_scrollDuration) {
            // Cleared before checkScrollStopped, which would otherwise take the animation as still
            // running and report nothing.
            m_bscrollTargeting = false;
            SetPosition(m_scrollTarget);
            checkScrollStopped();
            return;
        }
        // The cube of the remaining time share makes the motion start fast and end gently: at half
        // time 1 - 0.125 = 0.875 of the way is done.
        const float left = 1 - m_scrollDelta / m_scrollDuration;
        SetPosition(m_scrollStart +
                    (m_scrollTarget - m_scrollStart) * platform::Clamp01(1 - left * left * left));
    }
    if (decelerating) Coast(dt);
    calcRelaseState();
}

void LiteScroll::Coast(float dt) {
    decelerationGrow += decelerationDelta * dt;
    // With start 2 and target 3 the ratio begins near (1 / 0.5 - 1 / 3) / 2 = 0.83 and reaches 0
    // when the variable gets to 3, after 2.5 s at a growth of 1 per second. Past an end the curve
    // is left alone, and syncContentPosition cuts the ratio instead.
    if (!exceeding) decelerationRatio = (1 / decelerationGrow - 1 / decelerationTarget) / decelerationStart;
    const Vector2 w = lastSpeed * decelerationRatio;
    if (w.Magnitude() < kStoppedSpeed) decelerationRatio = 0;
    SetPosition(_normalizedPosition + w * dt);
    // Tested after the move because the move itself may cut the ratio, even below 0.
    if (decelerationRatio < kEpsilon) {
        // The order matters: coasting ends first, then a glide back may start, and the stop is
        // reported only if none did. Switching off leaves `exceeding` as it is, so the glide can
        // still tell that the coast ran past an end.
        switchDeceleration(false);
        resetContentPosition(kCoastGlideSeconds);
        checkScrollStopped();
    }
}

void LiteScroll::calcRelaseState() {
    if (!holding) return;
    const float a = _normalizedPosition[AxisIndex()];
    const float range = normalizedArea[AxisIndex()];
    ReleaseState state;
    float distance;
    if (a < -kEpsilon) {
        state = vertical ? ReleaseState::Down : ReleaseState::Left;
        // Measured on the position after elastic resistance, so it is the distance the content
        // visibly moved: -0.07 of a range of 600 is 42 units, enough for a threshold of 40.
        distance = -a * range;
    } else if (a > 1 + kEpsilon) {
        state = vertical ? ReleaseState::Up : ReleaseState::Right;
        distance = (a - 1) * range;
    } else {
        // Coming back into range unlatches the state, so a second pull in the same hold can fire
        // the hint again.
        releaseState = ReleaseState::None;
        return;
    }
    // A latched state survives easing back below the threshold, as long as the position stays past
    // the end.
    if (distance <= releaseHintThreshold || releaseState != ReleaseState::None) return;
    releaseState = state;
    if (state == ReleaseState::Up || state == ReleaseState::Left)
        upLeftHintAction.CallAndLog();
    else
        downRightHintAction.CallAndLog();
}

void LiteScroll::checkReleaseAction() {
    // The state is only read here; the next pointer-down clears it.
    switch (releaseState) {
        case ReleaseState::Up:
        case ReleaseState::Left:
            upLeftReleaseAction.CallAndLog();
            break;
        case ReleaseState::Down:
        case ReleaseState::Right:
            downRightReleaseAction.CallAndLog();
            break;
        case ReleaseState::None:
            break;
    }
}

bool LiteScroll::resetContentPosition(float duration) {
    if (!exceeding) return false;
    ScrollToPosition(Clamp01(_normalizedPosition), duration, false);
    return true;
}

void LiteScroll::checkScrollStopped() {
    if (holding || decelerating || m_bscrollTargeting) return;
    // The mark is used up by one stop, so the one after it is reported again.
    if (aligning) {
        aligning = false;
        return;
    }
    onScrollStopped();
}

void LiteScroll::onScrollStopped() {
    endScrollAction.CallAndLog();
}

void LiteScroll::ScrollToPosition(Vector2 vTarget, float duration, bool forceUpdate) {
    m_scrollTarget = vTarget;
    // Read before both flags are cleared; the end of this method needs it to tell an interrupted
    // motion from a jump at rest, which reports nothing.
    const bool wasMoving = decelerating || m_bscrollTargeting;
    // This also lets a jump outside a hold land exactly on its target, since elastic rules apply
    // while coasting.
    decelerating = false;
    if (duration > 0) {
        m_scrollDuration = duration;
        m_scrollDelta = 0;
        // A new animation starts from the current position, even halfway through another one, so
        // the view does not skip.
        m_scrollStart = _normalizedPosition;
        m_bscrollTargeting = true;
        return;
    }
    // A jump ends a running animation, which would otherwise pull the view back towards its start.
    m_bscrollTargeting = false;
    // Overridable methods and the item update run below and may destroy the view; the handle is
    // checked after each before members are used again.
    const Handle<LiteScroll> self(this);
    SetPosition(vTarget);
    if (!self) return;
    UpdateItemPos(false, forceUpdate, false);
    if (self && wasMoving) checkScrollStopped();
}

void LiteScroll::UpdateItemPos(bool, bool, bool) {}

void LiteScroll::OnLateUpdate() {
    UpdateArea();
    if (_dirtyCount > 0 && --_dirtyCount == 0) _dirty = false;
    // Compared with the last position acted on, not that of the previous frame, so a drift too
    // slow for one frame adds up until it counts. The limit equals a change of 0.00001.
    if ((_normalizedPosition - lastNomalization).SqrMagnitude() >= kMovedSquared) {
        lastNomalization = _normalizedPosition;
        const Handle<LiteScroll> self(this);
        UpdateItemPos(false, needScroll, false);
        if (!self) return;
        if (LiteScrollSlider* bar = sliderBar.Get()) bar->OnNormalizationChanged(_normalizedPosition);
    }
    afterLateUpdate();
}

void LiteScroll::Describe(platform::reflect::ClassBuilder<LiteScroll>& c) {
    using platform::reflect::Access;
    using platform::reflect::Defaults;
    using widgets::scroll::detail::ReadMember;
    using widgets::scroll::detail::WriteMember;
    using Self = LiteScroll;
    // Physics state is read-only for scripts. A raw write to _normalizedPosition would leave the
    // content behind, whereas the normalizedPosition property goes through syncContentPosition and
    // moves it.
    constexpr Access kRead = Access::Read;
    c.Name("LiteScroll")
        .Base<DragInterface>()
        .Enum<ReleaseState>("ReleaseState", {{"None", ReleaseState::None},
                                             {"Up", ReleaseState::Up},
                                             {"Down", ReleaseState::Down},
                                             {"Left", ReleaseState::Left},
                                             {"Right", ReleaseState::Right}})
        .Field("viewport", &Self::viewport)
        .Field("content", &Self::content)
        .Field("event_fallback", &Self::event_fallback)
        .Field("fallback_ratio", &Self::fallback_ratio)
        .Field("sliderBar", &Self::sliderBar)
        .Field("vertical", &Self::vertical)
        .Field("reverse", &Self::reverse)
        .Field("shrinkable", &Self::shrinkable)
        .Field("align", &Self::align)
        .Field("boundsLock", &Self::boundsLock)
        .Field("decelerationRate", &Self::decelerationRate)
        .Field("decelerationDelta", &Self::decelerationDelta)
        .Field("decelerationStart", &Self::decelerationStart)
        .Field("decelerationTarget", &Self::decelerationTarget)
        .Field("decelerationSummit", &Self::decelerationSummit)
        .Field("elasticRate", &Self::elasticRate)
        .Field("decelerationSpeedThreshold", &Self::decelerationSpeedThreshold)
        .Field("fSpacing", &Self::fSpacing)
        .Field("fLeftOffset", &Self::fLeftOffset)
        .Field("fRightOffset", &Self::fRightOffset)
        .Field("fTopOffset", &Self::fTopOffset)
        .Field("fBottomOffset", &Self::fBottomOffset)
        .Field("_normalizedPosition", &Self::_normalizedPosition, kRead)
        .Field("releaseHintThreshold", &Self::releaseHintThreshold)
        .Field("_dirty", &Self::_dirty, kRead)
        .Field("_dirtyCount", &Self::_dirtyCount, kRead)
        .Field("releaseState", &Self::releaseState, kRead)
        .Field("lastNomalization", &Self::lastNomalization, kRead)
        .Field("viewportSize", &Self::viewportSize, kRead)
        .Field("normalizedArea", &Self::normalizedArea, kRead)
        .Field("holding", &Self::holding, kRead)
        .Field("exceeding", &Self::exceeding, kRead)
        .Field("lastSpeed", &Self::lastSpeed, kRead)
        .Field("decelerationRatio", &Self::decelerationRatio, kRead)
        .Field("decelerating", &Self::decelerating, kRead)
        .Field("decelerationGrow", &Self::decelerationGrow, kRead)
        .Field("needScroll", &Self::needScroll, kRead)
        .Field("needLateUpdate", &Self::needLateUpdate, kRead)
        .Field("m_scrollStart", &Self::m_scrollStart, kRead)
        .Field("m_scrollTarget", &Self::m_scrollTarget, kRead)
        .Field("m_bscrollTargeting", &Self::m_bscrollTargeting, kRead)
        .Field("m_scrollDuration", &Self::m_scrollDuration, kRead)
        .Field("m_scrollDelta", &Self::m_scrollDelta, kRead)
        .Field("aligning", &Self::aligning, kRead)
        .Property("Spacing", &ReadMember<&Self::fSpacing>, &WriteMember<&Self::fSpacing>)
        .Property("LeftOffset", &ReadMember<&Self::fLeftOffset>, &WriteMember<&Self::fLeftOffset>)
        .Property("RightOffset", &ReadMember<&Self::fRightOffset>, &WriteMember<&Self::fRightOffset>)
        .Property("TopOffset", &ReadMember<&Self::fTopOffset>, &WriteMember<&Self::fTopOffset>)
        .Property("BottomOffset", &ReadMember<&Self::fBottomOffset>, &WriteMember<&Self::fBottomOffset>)
        .Property("normalizedPosition", &Self::NormalizedPosition, &Self::SetNormalizedPosition)
        .Property("BeginDragAction", nullptr, &WriteMember<&Self::beginDragAction>)
        .Property("EndScrollAction", nullptr, &WriteMember<&Self::endScrollAction>)
        .Property("UpLeftReleaseAction", nullptr, &WriteMember<&Self::upLeftReleaseAction>)
        .Property("DownRightReleaseAction", nullptr, &WriteMember<&Self::downRightReleaseAction>)
        .Property("UpLeftHintAction", nullptr, &WriteMember<&Self::upLeftHintAction>)
        .Property("DownRightHintAction", nullptr, &WriteMember<&Self::downRightHintAction>)
        .Property("ReleaseHintThreshold", &ReadMember<&Self::releaseHintThreshold>,
                  &WriteMember<&Self::releaseHintThreshold>)
        .Property("Dirty", &Self::Dirty, &Self::SetDirty)
        .Property("NormalizedArea", &ReadMember<&Self::normalizedArea>)
        .Property("NeedScroll", &ReadMember<&Self::needScroll>)
        .Method("Init", &Self::Init, Defaults(false))
        .Method("ScrollToPosition", &Self::ScrollToPosition, Defaults(false))
        .Method("UpdateItemPos", &Self::UpdateItemPos, Defaults(false, false, false))
        .Method("moveScrollManually", &Self::moveScrollManually);
}
