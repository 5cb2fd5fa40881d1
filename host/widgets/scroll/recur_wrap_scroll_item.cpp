/*
 * Keeps a pooled list item in step with its entry by calling a Lua function. A list binds the item
 * through UpdateInList, which skips the call when the index is the one already held; ExeUpdate
 * repeats the call for that same index, to refresh changed data.
 */
#include "host/widgets/scroll/recur_wrap_scroll_item.h"

#include <utility>

#include "host/widgets/scroll/member_property.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

void RecurWrapScrollItem::SetUpdateFunc(platform::lua::Function _func) {
    updateFunc.Release();
    updateFunc = std::move(_func);
}

void RecurWrapScrollItem::UpdateInList(int targetIndex) {
    Owner()->SetActive(true);
    // Activation comes before this test, so a hidden item that returns for the same entry is shown
    // again without a Lua call.
    if (targetIndex == listparam) return;
    // Stored before the call, so a function that reads listparam or calls ExeUpdate already meets
    // the new index.
    listparam = targetIndex;
    updateFunc.CallAndLog(Owner(), listparam, listparam_str);
}

void RecurWrapScrollItem::ExeUpdate() {
    if (listparam >= 0) updateFunc.CallAndLog(Owner(), listparam, listparam_str);
}

void RecurWrapScrollItem::OnDestroy() {
    updateFunc.Release();
}

void RecurWrapScrollItem::Describe(platform::reflect::ClassBuilder<RecurWrapScrollItem>& c) {
    using widgets::scroll::detail::ReadMember;
    using widgets::scroll::detail::WriteMember;
    using Self = RecurWrapScrollItem;
    c.Name("RecurWrapScrollItem")
        .Field("listparam", &Self::listparam)
        .Field("listparam_str", &Self::listparam_str)
        .Field("fitView", &Self::fitView)
        .Field("updateFunc", &Self::updateFunc)
        .Property("ListParam", &ReadMember<&Self::listparam>, &WriteMember<&Self::listparam>)
        .Property("ListParamStr", &ReadMember<&Self::listparam_str>, &WriteMember<&Self::listparam_str>)
        .Property("FitView", &ReadMember<&Self::fitView>, &WriteMember<&Self::fitView>)
        .Method("SetUpdateFunc", &Self::SetUpdateFunc)
        .Method("UpdateInList", &Self::UpdateInList)
        .Method("ExeUpdate", &Self::ExeUpdate);
}
