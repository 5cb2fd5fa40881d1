#pragma once
// Script properties over one data member, for settings that scripts reach under a second name (a field
// `fSpacing` seen as the property `Spacing`) and for write-only callback slots:
//
//     c.Property("Spacing", &ReadMember<&LiteScroll::fSpacing>, &WriteMember<&LiteScroll::fSpacing>)
//      .Property("EndScrollAction", nullptr, &WriteMember<&LiteScroll::endScrollAction>);
//
// Writing a held Lua function drops the previous one.

#include <utility>

namespace widgets::scroll::detail {

template <class M>
struct MemberTraits;
template <class V, class C>
struct MemberTraits<V C::*> {
    using Value = V;
    using Class = C;
};

template <auto Member>
typename MemberTraits<decltype(Member)>::Value ReadMember(
    const typename MemberTraits<decltype(Member)>::Class& self) {
    return self.*Member;
}

template <auto Member>
void WriteMember(typename MemberTraits<decltype(Member)>::Class& self,
                 typename MemberTraits<decltype(Member)>::Value value) {
    self.*Member = std::move(value);
}

}  // namespace widgets::scroll::detail
