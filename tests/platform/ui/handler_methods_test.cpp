/*
 * Checks that a component registered for reflection offers methods for the handler interfaces it
 * implements and none for four that it lacks, and that invoking a method by name passes the event
 * data on to the C++ handler.
 */
#include "platform/ui/handler_methods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reflect/registry.h"

namespace {

using platform::reflect::Value;
using namespace platform::ui;

class DownAndDrag : public platform::Component, public PointerDownHandler, public DragHandler {
public:
    void OnPointerDown(PointerData& data) override {
        seen.push_back("down " + std::to_string(data.pointerId));
    }
    void OnDrag(PointerData& data) override { seen.push_back("drag " + std::to_string(data.pointerId)); }
    static void Describe(platform::reflect::ClassBuilder<DownAndDrag>& c) {
        c.Name("HandlerMethodsTest.DownAndDrag");
        DescribeHandlerMethods(c);
    }
    std::vector<std::string> seen;
};

TEST(HandlerMethods, OfferExactlyTheImplementedHandlers) {
    const auto& info = platform::reflect::Register<DownAndDrag>();
    for (const char* absent : {"OnPointerUp", "OnPointerClick", "OnBeginDrag", "OnScroll"})
        EXPECT_EQ(info.FindMethod(absent), nullptr) << absent;
    DownAndDrag target;
    PointerData data;
    data.pointerId = 7;
    for (const char* name : {"OnPointerDown", "OnDrag"}) {
        SCOPED_TRACE(name);
        const auto* method = info.FindMethod(name);
        ASSERT_NE(method, nullptr);
        // Both calls report success, but with an empty Value the handler is not run. Two names
        // with two calls each therefore leave two entries in seen, not four.
        const std::vector<Value> event{Value(&data)}, none{Value()};
        EXPECT_TRUE(method->Invoke(&target, event));
        EXPECT_TRUE(method->Invoke(&target, none));  // nil event data: no call
    }
    EXPECT_EQ(target.seen, (std::vector<std::string>{"down 7", "drag 7"}));
}

}  // namespace
