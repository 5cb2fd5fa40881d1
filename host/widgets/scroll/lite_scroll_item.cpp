/*
 * Registers LiteScrollItem with the reflection registry by name alone, with no fields.
 */
#include "host/widgets/scroll/lite_scroll_item.h"

#include "platform/reflect/registry.h"

void LiteScrollItem::Describe(platform::reflect::ClassBuilder<LiteScrollItem>& c) {
    c.Name("LiteScrollItem");
}
