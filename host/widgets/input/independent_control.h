#pragma once
// IndependentControl: a group of panels of which only the newest shows. Every instance joins one
// process-wide list when it starts and leaves it when destroyed; after either change the scene object of
// the newest entry is activated and those of all the others deactivated. Main thread only.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class IndependentControl : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<IndependentControl>& c);

protected:
    void OnStart() override;
    void OnDestroy() override;

private:
    static void ShowNewest();

    static std::vector<platform::Handle<IndependentControl>> s_QueueCtrl;  // in start order
};
