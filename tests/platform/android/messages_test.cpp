/*
 * Checks how a message addressed to a scene object by name reaches the enabled receiver components
 * on it, and what the sender learns when no receiver takes it.
 */
#include "platform/android/messages.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"

namespace platform::android {
namespace {

class Receiver : public Component, public NativeMessageReceiver {
public:
    bool OnNativeMessage(std::string_view operation, const std::string& argument) override {
        // The refusal is what makes the send below with an unknown operation return false.
        if (operation != "Echo") return false;
        heard.push_back(argument);
        return true;
    }
    std::vector<std::string> heard;
};

using NativeMessages = Corvix::test::EngineTest;

TEST_F(NativeMessages, ReachTheEnabledReceiversOfTheNamedObject) {
    SceneObject* target = SceneObject::Create("Target");
    auto* first = target->AddComponent<Receiver>();
    auto* second = target->AddComponent<Receiver>();
    EXPECT_TRUE(SendNativeMessage("Target", "Echo", "one"));
    // Only the first receiver hears "two", yet the send still succeeds.
    second->SetEnabled(false);
    EXPECT_TRUE(SendNativeMessage("Target", "Echo", "two"));
    EXPECT_EQ(first->heard, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(second->heard, (std::vector<std::string>{"one"}));

    EXPECT_FALSE(SendNativeMessage("Target", "Unknown", "x"));
    EXPECT_FALSE(SendNativeMessage("Nobody", "Echo", "x"));
    target->SetActive(false);
    EXPECT_FALSE(SendNativeMessage("Target", "Echo", "x"));
    // One warning for each failed send: unknown operation, unknown object, inactive object.
    EXPECT_EQ(log.Count(LogType::Warning, "found no receiver"), 3);
}

}  // namespace
}  // namespace platform::android
