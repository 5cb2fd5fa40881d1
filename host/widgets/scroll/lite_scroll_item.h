#pragma once
// LiteScrollItem: marks the content children that a LiteScroll with `align` lays out; it holds nothing.

#include "platform/core/component.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class LiteScrollItem : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<LiteScrollItem>& c);
};
