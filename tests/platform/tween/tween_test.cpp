/*
 * Drives tweens, sequences, easing curves and key-frame events with frames of fixed length, so
 * that values can be worked out by hand. A tween reads its start value in the first frame that
 * plays it, and that frame adds no progress; later frames advance it by their length. Completion
 * and killing both end a tween, and its handle then becomes empty after a following step.
 * Sequences place their steps on one timeline, and key-frame events call a component's method by
 * its registered name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using namespace platform::tween;

class TweenTest : public Corvix::test::EngineTest {
protected:
    platform::ui::UiElement* NewElement() { return platform::ui::EnsureElement(SceneObject::Create("e")); }
};

TEST_F(TweenTest, StartValueIsReadWhenPlayingBegins) {
    platform::ui::UiElement* e = NewElement();
    int completions = 0;
    platform::Handle<Tween> t = MoveAnchored(e, {100, 0}, 1);
    t->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });
    e->SetAnchoredPosition({50, 0});  // after creation, before play: this is the start
    // The first frame only starts the tween, so the position is still 50. The next reaches half of
    // the way, 50 + (100 - 50) * 0.5 = 75, and the third ends at 100.
    engine.Frames(1, 0.5);
    EXPECT_EQ(e->AnchoredPosition(), Vector2(50, 0));
    engine.Frames(1, 0.5);
    EXPECT_EQ(e->AnchoredPosition(), Vector2(75, 0));
    EXPECT_TRUE(t->IsPlaying());
    engine.Frames(1, 0.5);
    EXPECT_EQ(e->AnchoredPosition(), Vector2(100, 0));
    EXPECT_EQ(completions, 1);
    // The handle is still valid right after completion, so the tween can be asked about its state
    // here.
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->IsComplete());
    engine.Frames(2, 0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t);  // dropped after the step that follows completion
}

TEST_F(TweenTest, SequenceRunsStepsInTimelineOrder) {
    std::vector<std::string> journal;
    float a = 0, b = 0;
    // The getter and setter refer to the locals, which must therefore outlive the tweens.
    auto tweenA = FloatTo([&] { return a; }, [&](float v) { a = v; }, 10, 1);
    auto tweenB = FloatTo([&] { return b; }, [&](float v) { b = v; }, 5, 0.5f);
    auto back = FloatTo([&] { return a; }, [&](float v) { a = v; }, 0, 1);  // starts from where A ended
    tweenA->SetEase(Ease::Linear)->OnComplete([&] { journal.push_back("A"); });
    tweenB->OnComplete([&] { journal.push_back("B"); });
    back->SetEase(Ease::Linear)->OnComplete([&] { journal.push_back("back"); });
    auto seq = NewSequence();
    // Append places a step at the current end and Join starts one together with the step before
    // it. A runs from 0 to 1, B from 0 to 0.5, the callback comes at 1, the pause lasts until 1.5
    // and the way back ends at 2.5.
    seq->Append(tweenA)->Join(tweenB)->AppendCallback([&] { journal.push_back("callback"); });
    seq->AppendInterval(0.5f)->Append(back);
    seq->OnComplete([&] { journal.push_back("sequence"); });
    EXPECT_FLOAT_EQ(seq->Duration(), 2.5f);

    engine.Frames(1, 0.25);  // starts at 0
    engine.Frames(4, 0.25);  // t = 1
    // B comes first because it ends at 0.5. A and the callback share the time 1, where the step
    // that ends goes before the callback appended after it.
    EXPECT_EQ(journal, (std::vector<std::string>{"B", "A", "callback"}));
    EXPECT_FLOAT_EQ(a, 10);
    engine.Frames(4, 0.25);  // t = 2: half of the way back
    EXPECT_FLOAT_EQ(a, 5);
    // Reaches 2.5, where the last step reports its completion before the sequence that contains
    // it.
    engine.Frames(2, 0.25);
    EXPECT_EQ(journal, (std::vector<std::string>{"B", "A", "callback", "back", "sequence"}));
    EXPECT_FLOAT_EQ(a, 0);
}

TEST_F(TweenTest, KillStopsWithOrWithoutCompleting) {
    const struct {
        const char* name;
        bool complete;
        float expected;
        int completions;
    } cases[] = {{"kill where it is", false, 5, 0}, {"kill completing", true, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float v = 0;
        int completions = 0;
        auto t = FloatTo([&] { return v; }, [&](float x) { v = x; }, 10, 1);
        t->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });
        // The first frame starts the tween and the second brings it to half, so the value is 5
        // when it is killed. Killing with completion jumps to 10 and calls OnComplete; killing
        // without leaves 5 and calls nothing.
        engine.Frames(1, 0.5);
        engine.Frames(1, 0.5);
        t->Kill(c.complete);
        // Extra frames show that a killed tween no longer writes its value or completes a second
        // time.
        engine.Frames(3, 0.5);
        EXPECT_FLOAT_EQ(v, c.expected);
        EXPECT_EQ(completions, c.completions);
        EXPECT_FALSE(t);
    }
}

TEST_F(TweenTest, KillAllOfATargetAndDestroyedTargets) {
    platform::ui::UiElement* e = NewElement();
    platform::ui::UiElement* other = NewElement();
    int completions = 0;
    auto count = [&] { ++completions; };
    MoveLocalX(e, 10, 1)->OnComplete(count);
    ScaleLocal(e, {2, 2, 2}, 1)->OnComplete(count);
    auto survivor = MoveLocalX(other, 10, 1);
    engine.Frames(1, 0.1);
    // Returns how many tweens were killed. Both tweens of this element count although they change
    // different properties, and the other element's tween goes on.
    EXPECT_EQ(KillAll(e), 2);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(survivor->IsActive());
    // Nobody kills this tween explicitly; the next frame finds its target destroyed and drops it,
    // without writing to the element.
    platform::Destroy(other->Owner());
    engine.Frames(1, 0.1);
    EXPECT_FALSE(survivor);  // its target is gone: killed, not completed
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(TweenTest, ZeroLengthCompletesInItsFirstFrame) {
    platform::ui::UiElement* e = NewElement();
    int completions = 0;
    auto t = MoveLocal(e, {3, 4, 0}, 0);
    t->OnComplete([&] { ++completions; });
    auto empty = NewSequence();
    empty->OnComplete([&] { ++completions; });
    // A frame of zero length is enough: a tween with no duration applies its end value in its
    // starting frame, and a sequence without steps completes as well.
    engine.Frames(1, 0);
    EXPECT_EQ(e->LocalPosition(), platform::Vector3(3, 4, 0));
    EXPECT_EQ(completions, 2);
}

TEST(Easing, EndsAndShape) {
    const Ease all[] = {Ease::Linear,   Ease::InQuad,     Ease::OutQuad,  Ease::InOutQuad, Ease::InCubic,
                        Ease::OutCubic, Ease::InOutCubic, Ease::InSine,   Ease::OutSine,   Ease::InOutSine,
                        Ease::InBack,   Ease::OutBack,    Ease::InOutBack};
    // The back curves leave the range 0 to 1 on the way, but their ends are still exact within the
    // tolerance.
    for (Ease e : all) {
        SCOPED_TRACE(int(e));
        EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5);
        EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5);
        EXPECT_NEAR(Evaluate(e, 2), 1, 1e-5);  // clamped
    }
    // 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0);   // pulls back first
    EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1);  // overshoots
}

// Receives key-frame events the way script bridges do: through a registered method.
class KeyFrameReceiver : public platform::Component {
public:
    void OnKeyFrame(int value) { received.push_back(value); }
    std::vector<int> received;
    // Ties the method to the string that events use. The class has to be registered before a clip
    // can find it.
    static void Describe(platform::reflect::ClassBuilder<KeyFrameReceiver>& c) {
        c.Name("TestSupport.KeyFrameReceiver").Method("OnKeyFrame", &KeyFrameReceiver::OnKeyFrame);
    }
};

TEST_F(TweenTest, KeyFrameEventsCallANamedMethodWithAnInteger) {
    platform::reflect::Register<KeyFrameReceiver>();
    const struct {
        const char* name;
        bool loop;
        std::vector<int> expected;
    } cases[] = {{"once", false, {1, 7, 8}}, {"looping", true, {1, 7, 8, 1, 7, 8, 1, 7, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings are counted per case, so those of the previous case are cleared.
        log.Clear();
        SceneObject* o = SceneObject::Create("anim");
        auto* receiver = o->AddComponent<KeyFrameReceiver>();
        auto* clip = o->AddComponent<KeyFrameEvents>();
        clip->loop = c.loop;
        // Events are added out of time order on purpose. They fire by time, and the two at 0.5
        // keep the order they were added in, 7 before 8.
        clip->AddEvent(0.5f, "OnKeyFrame", 7);
        clip->AddEvent(0, "OnKeyFrame", 1);
        clip->AddEvent(0.5f, "OnKeyFrame", 8);
        // A name without a matching method logs a warning each time its key is reached and does
        // not stop the later events.
        clip->AddEvent(0.3f, "Missing", 2);
        // Looping expects three passes in this time, which fits a lap of one second: keys at 0 and
        // 0.5, 1 and 1.5, 2 and 2.5. A lap ending at the last key, 0.5, would give more.
        engine.Frames(21, 0.125);  // 2.625 s
        EXPECT_EQ(receiver->received, c.expected);
        EXPECT_EQ(log.Count(platform::LogType::Warning, "Missing"), c.loop ? 3 : 1);
        EXPECT_EQ(clip->IsPlaying(), c.loop);
        // A looping clip would otherwise keep playing into later frames.
        platform::Destroy(o);
    }
}

}  // namespace
