#pragma once
// RecurWrapScrollItem: the component on a RecurWrapScroll template, and so on each pooled item. It knows
// the entry the item shows and calls the item's Lua update function whenever that entry changes.
// Destruction releases the function. Main thread only.

#include <string>

#include "platform/core/component.h"
#include "platform/lua/reference.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class RecurWrapScrollItem : public platform::Component {
public:
    int listparam = -1;         // the entry shown; -1 for none
    std::string listparam_str;  // the template key of the item's pool
    bool fitView = false;       // the pool is re-fitted to the viewport by ResetNormalArea
    // Called with (the item's scene object, entry index, key).
    platform::lua::Function updateFunc;

    // Replaces (and releases) the update function.
    void SetUpdateFunc(platform::lua::Function _func);
    // Shows the item; when it shows another entry than before, remembers it and calls the update function.
    void UpdateInList(int targetIndex);
    // Calls the update function for the entry shown; nothing while it shows none.
    void ExeUpdate();

    static void Describe(platform::reflect::ClassBuilder<RecurWrapScrollItem>& c);

protected:
    void OnDestroy() override;
};
