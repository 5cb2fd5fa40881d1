/*
 * Injects touches, mouse moves and button presses into a running engine and checks which UI
 * handlers are called, and in what order. One table drives the test: a row picks a scene, lists
 * the acts to inject before successive frames and gives the expected journal. Receiver components
 * write name:event strings into the single journal held by UiScene, so calls on different objects
 * can be compared as one sequence. A row needs the engine first, then the scene, then one frame
 * without input before its first act.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using namespace platform::ui;

using Journal = std::vector<std::string>;

// Turns a handler call into a journal entry such as btn:down. The receivers derive from it
// privately, so it adds nothing to their public interface.
class Recorder {
protected:
    Recorder(Journal* j, std::string name) : journal_(j), name_(std::move(name)) {}
    void Note(const char* what) { journal_->push_back(name_ + ":" + what); }

private:
    // Borrowed, not owned: it points at the journal inside UiScene, which has to exist whenever a
    // handler runs.
    Journal* journal_;
    std::string name_;
};

// Press and click side (like a button).
class Clicker : public platform::Component,
                Recorder,
                public PointerEnterHandler,
                public PointerExitHandler,
                public PointerDownHandler,
                public PointerUpHandler,
                public PointerClickHandler {
public:
    Clicker(Journal* j, std::string name) : Recorder(j, std::move(name)) {}
    void OnPointerEnter(PointerData&) override { Note("enter"); }
    void OnPointerExit(PointerData&) override { Note("exit"); }
    void OnPointerDown(PointerData&) override { Note("down"); }
    void OnPointerUp(PointerData&) override { Note("up"); }
    void OnPointerClick(PointerData&) override { Note("click"); }
};

// The whole drag side (like a list).
class Dragger : public platform::Component,
                Recorder,
                public InitializePotentialDragHandler,
                public BeginDragHandler,
                public DragHandler,
                public EndDragHandler {
public:
    Dragger(Journal* j, std::string name) : Recorder(j, std::move(name)) {}
    void OnInitializePotentialDrag(PointerData&) override { Note("init"); }
    void OnBeginDrag(PointerData&) override { Note("begin"); }
    void OnDrag(PointerData&) override { Note("drag"); }
    void OnEndDrag(PointerData&) override { Note("end"); }
};

// Only the drag step.
class DragOnly : public platform::Component, Recorder, public DragHandler {
public:
    DragOnly(Journal* j, std::string name) : Recorder(j, std::move(name)) {}
    void OnDrag(PointerData&) override { Note("drag"); }
};

enum class Scene {
    Button,        // one clicker
    ButtonInList,  // a clicker inside a full drag receiver
    ButtonInPan,   // a clicker inside a drag-only receiver
    Both,          // clicker and drag receiver on one object
    TwoButtons,    // "left" and "right" side by side
};

// A dispatcher and an overlay canvas covering the screen, in the running engine.
class UiScene {
public:
    // Needs a running engine, because it creates scene objects and reads the screen size. The
    // centre is computed in floats, so a screen 801 pixels wide gives 400.5 rather than 400.
    UiScene() {
        SceneObject* es = SceneObject::Create("EventSystem");
        es->AddComponent<EventDispatcher>();
        canvas_ = SceneObject::Create("Canvas");
        canvas_->AddComponent<Canvas>();
        EnsureElement(canvas_);
        center_ = {float(platform::Application::ScreenWidth()) / 2,
                   float(platform::Application::ScreenHeight()) / 2};
    }

    // The Graphic gives the box a surface that the pointer can hit; the caller adds the handlers
    // to the returned object. With a zero offset the box sits on the screen centre, where acts
    // without a position land.
    SceneObject* Box(const char* name, SceneObject* parent, Vector2 offset, Vector2 size) {
        SceneObject* o = SceneObject::Create(name, parent);
        UiElement* e = EnsureElement(o);
        e->SetSizeDelta(size);
        e->SetAnchoredPosition(offset);
        o->AddComponent<Graphic>();
        return o;
    }

    void Build(Scene scene) {
        switch (scene) {
            case Scene::Button:
                Box("btn", canvas_, {}, {200, 200})->AddComponent<Clicker>(&journal, "btn");
                break;
            case Scene::ButtonInList:
            case Scene::ButtonInPan: {
                SceneObject* list = Box("list", canvas_, {}, {600, 600});
                if (scene == Scene::ButtonInList)
                    list->AddComponent<Dragger>(&journal, "list");
                else
                    list->AddComponent<DragOnly>(&journal, "list");
                // Child of the list and smaller than it, 200 against 600 units, so a press at the
                // centre lands on the item while the drag handlers sit on its ancestor.
                Box("item", list, {}, {200, 200})->AddComponent<Clicker>(&journal, "item");
                break;
            }
            case Scene::Both: {
                SceneObject* both = Box("both", canvas_, {}, {200, 200});
                both->AddComponent<Clicker>(&journal, "both");
                both->AddComponent<Dragger>(&journal, "both");
                break;
            }
            case Scene::TwoButtons:
                // The boxes span x from -250 to -50 and from 50 to 250 around the centre, so they
                // do not overlap, and presses at -150 and 150 hit one box each.
                Box("left", canvas_, {-150, 0}, {200, 200})->AddComponent<Clicker>(&journal, "left");
                Box("right", canvas_, {150, 0}, {200, 200})->AddComponent<Clicker>(&journal, "right");
                break;
        }
    }

    // Receivers hold its address after Build, so the UiScene must not be copied or moved while
    // they are in use.
    Journal journal;
    SceneObject* canvas_ = nullptr;
    Vector2 center_;
};

// One injected step; `at` is relative to the screen centre.
struct Act {
    enum Kind { Press, Move, Release } kind;
    int finger = 0;
    // Read only for moves and touch presses. A release carries no position, and a mouse press
    // happens where the last MouseMove put the pointer.
    Vector2 at{};
};

TEST(EventSystem, ScriptedGesturesDeliverHandlersInOrder) {
    using K = Act::Kind;
    const Vector2 left{-150, 0}, right{150, 0};
    // The slide row moves 150 units from the centre of a button that reaches only 100, so the exit
    // comes before the up and no click follows. In the list rows a move of 5 stays a click and a
    // move of 20 starts a drag; the item then gets its up early and no click. When one object
    // takes both press and drag, the click survives the drag.
    const struct Case {
        const char* name;
        Scene scene;
        bool touch;
        bool multiTouch;
        // An empty inner list still runs a frame, with no input; the row that holds still uses it
        // to show that list:drag is written once, not twice.
        std::vector<std::vector<Act>> frames;  // the acts injected before each frame
        Journal expected;
    } cases[] = {
        {"touch tap on a button",
         Scene::Button,
         true,
         true,
         {{{K::Press}}, {{K::Release}}},
         {"btn:enter", "btn:down", "btn:up", "btn:click", "btn:exit"}},
        {"touch slides off a button: up without click",
         Scene::Button,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {150, 0}}}, {{K::Release}}},
         {"btn:enter", "btn:down", "btn:exit", "btn:up"}},
        {"touch tap in a list, a small move stays a click",
         Scene::ButtonInList,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {5, 0}}}, {{K::Release, 0, {5, 0}}}},
         {"item:enter", "item:down", "list:init", "item:up", "item:click", "item:exit"}},
        {"touch drag in a list: the item gets its up when the list begins",
         Scene::ButtonInList,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {20, 0}}}, {{K::Move, 0, {30, 0}}}, {{K::Release}}},
         {"item:enter", "item:down", "list:init", "list:begin", "item:up", "list:drag", "list:drag",
          "list:end", "item:exit"}},
        {"touch holds still after a drag: no drag without movement",
         Scene::ButtonInList,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {20, 0}}}, {}, {{K::Release}}},
         {"item:enter", "item:down", "list:init", "list:begin", "item:up", "list:drag", "list:end",
          "item:exit"}},
        {"a drag-only ancestor takes the drag",
         Scene::ButtonInPan,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {20, 0}}}, {{K::Release}}},
         {"item:enter", "item:down", "item:up", "list:drag", "item:exit"}},
        {"press and drag on one object: up, click, end",
         Scene::Both,
         true,
         true,
         {{{K::Press}}, {{K::Move, 0, {20, 0}}}, {{K::Release}}},
         {"both:enter", "both:down", "both:init", "both:begin", "both:drag", "both:up", "both:click",
          "both:end", "both:exit"}},
        {"mouse click: hover stays after release",
         Scene::Button,
         false,
         true,
         {{{K::Move}}, {{K::Press}}, {{K::Release}}},
         {"btn:enter", "btn:down", "btn:up", "btn:click"}},
        {"mouse drag in a list",
         Scene::ButtonInList,
         false,
         true,
         {{{K::Move}}, {{K::Press}}, {{K::Move, 0, {20, 0}}}, {{K::Release, 0, {20, 0}}}},
         {"item:enter", "item:down", "list:init", "list:begin", "item:up", "list:drag", "list:end"}},
        {"two fingers on two buttons",
         Scene::TwoButtons,
         true,
         true,
         {{{K::Press, 0, left}}, {{K::Press, 1, right}}, {{K::Release, 1}}, {{K::Release, 0}}},
         {"left:enter", "left:down", "right:enter", "right:down", "right:up", "right:click", "right:exit",
          "left:up", "left:click", "left:exit"}},
        {"multi-touch off: the second finger is not seen",
         Scene::TwoButtons,
         true,
         false,
         {{{K::Press, 0, left}}, {{K::Press, 1, right}}, {{K::Release, 1}}, {{K::Release, 0}}},
         {"left:enter", "left:down", "left:up", "left:click", "left:exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvix::test::ScopedEngine engine;  // a fresh scene and fresh input for each row
        UiScene scene;
        scene.Build(c.scene);
        platform::Input::SetMultiTouchEnabled(c.multiTouch);
        engine.Frames(1);
        for (const auto& frame : c.frames) {
            for (const Act& a : frame) {
                const Vector2 p = scene.center_ + a.at;
                if (c.touch) {
                    if (a.kind == K::Press) InputInjector::TouchDown(a.finger, p);
                    if (a.kind == K::Move) InputInjector::TouchMove(a.finger, p);
                    if (a.kind == K::Release) InputInjector::TouchUp(a.finger);
                } else {
                    // MouseButton takes no position, so mouse rows open with a Move that places
                    // the pointer; that move alone already yields the enter.
                    if (a.kind == K::Move) InputInjector::MouseMove(p);
                    if (a.kind == K::Press) InputInjector::MouseButton(0, true);
                    if (a.kind == K::Release) InputInjector::MouseButton(0, false);
                }
            }
            // One frame per inner list keeps successive lists apart: a press and its release reach
            // the dispatcher in different frames.
            engine.Frames(1);
        }
        engine.Frames(1);  // nothing more arrives afterwards
        // The whole journal is compared, so a missing, extra or reordered call fails the row. A
        // mismatch does not stop the loop.
        EXPECT_EQ(scene.journal, c.expected);
    }
}

}  // namespace
