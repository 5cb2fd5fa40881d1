#include "host/widgets/input/independent_control.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

std::vector<platform::Handle<IndependentControl>> IndependentControl::s_QueueCtrl;

void IndependentControl::OnStart() {
    s_QueueCtrl.emplace_back(this);
    ShowNewest();
}

void IndependentControl::OnDestroy() {
    // Destruction has begun, so this entry (and any other on its way out) already reads as gone.
    std::erase_if(s_QueueCtrl, [](const platform::Handle<IndependentControl>& h) { return !h; });
    ShowNewest();
}

void IndependentControl::ShowNewest() {
    // Activating or deactivating runs hooks that may start or destroy other panels: work on a copy.
    const std::vector<platform::Handle<IndependentControl>> queue = s_QueueCtrl;
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (IndependentControl* c = queue[i].Get(); c && c->Owner()->IsAlive())
            c->Owner()->SetActive(i + 1 == queue.size());
}

void IndependentControl::Describe(platform::reflect::ClassBuilder<IndependentControl>& c) {
    c.Name("IndependentControl");
}
