#pragma once
// A component that writes every hook it receives into a shared journal, for order checks.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace platform::core_test {

using Journal = std::vector<std::string>;

class Recorder : public Component {
public:
    Recorder(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    // Optional extra work inside the per-frame hook (after it is journalled).
    std::function<void()> onUpdate;

protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override {
        Note("update");
        if (onUpdate) onUpdate();
    }
    void OnLateUpdate() override { Note("late"); }
    void OnFixedUpdate() override { Note("fixed"); }
    void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }

private:
    void Note(const char* hook) { journal_->push_back(label_.empty() ? hook : label_ + ":" + hook); }
    Journal* journal_;
    std::string label_;
};

}  // namespace platform::core_test
