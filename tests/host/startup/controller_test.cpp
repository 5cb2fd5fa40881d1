/*
 * Checks how Controller delivers a message: to the command registered for its name if there is
 * one, otherwise to the views listening for that name. Test commands and views write what they
 * hear to one shared list, so its order is the order of delivery. The facade sends through the
 * same controller and is released after each test to drop the registrations.
 */
#include "host/startup/controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/startup/facade.h"

namespace Corvix {
namespace {

std::vector<std::string> g_heard;  // what commands and views heard, in order

// Each N makes a separate class, so two commands can be registered under one name and the record
// tells which of them ran.
template <int N>
struct RecordingCommand : ICommand {
    void Execute(const IMessage& message) override {
        g_heard.push_back("command" + std::to_string(N) + ":" + message.Name());
    }
};

struct RecordingView : IView {
    explicit RecordingView(std::string name) : name(std::move(name)) {}
    void OnMessage(const IMessage& message) override { g_heard.push_back(name + ":" + message.Name()); }
    std::string name;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { g_heard.clear(); }
    void TearDown() override { AppFacade::ReleaseInstance(); }
    // GoogleTest builds a new fixture for each test, so the controller is fetched afresh after the
    // previous release.
    Controller& controller = *Controller::Instance();
};

TEST_F(ControllerTest, CommandWinsOverViewsAndLaterRegistrationReplaces) {
    RecordingView view("view");
    // The view is registered first, so the command wins by being a command and not by coming
    // earlier.
    controller.RegisterViewCommand(&view, {"Ping"});
    controller.RegisterCommand("Ping", CommandClass::Of<RecordingCommand<1>>());
    controller.RegisterCommand("Ping", CommandClass::Of<RecordingCommand<2>>());
    controller.ExecuteCommand(Message("Ping"));
    EXPECT_EQ(g_heard, std::vector<std::string>{"command2:Ping"});

    // Removing the command leaves the view's registration in place, so the next Ping reaches the
    // view.
    controller.RemoveCommand("Ping");
    EXPECT_FALSE(controller.HasCommand("Ping"));
    controller.ExecuteCommand(Message("Ping"));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"command2:Ping", "view:Ping"}));
}

TEST_F(ControllerTest, ViewsHearTheirNamesOnceInRegistrationOrder) {
    RecordingView first("first"), second("second");
    controller.RegisterViewCommand(&second, {"A"});
    controller.RegisterViewCommand(&first, {"A", "B"});
    controller.RegisterViewCommand(&first, {"A"});  // a duplicate name is kept once
    controller.ExecuteCommand(Message("A"));
    controller.ExecuteCommand(Message("B"));
    controller.ExecuteCommand(Message("Unknown"));  // dropped silently
    EXPECT_EQ(g_heard, (std::vector<std::string>{"second:A", "first:A", "first:B"}));

    g_heard.clear();
    // A name the view was not registered for is ignored, and the other view keeps its own
    // registration for A.
    controller.RemoveViewCommand(&first, {"A", "B", "NotListed"});
    controller.ExecuteCommand(Message("A"));
    controller.ExecuteCommand(Message("B"));
    EXPECT_EQ(g_heard, std::vector<std::string>{"second:A"});
}

// The relay records before it sends, so First precedes Second. The nested message is delivered
// while the outer one is still being handled, and both are done when the outer call returns.
TEST_F(ControllerTest, ReceiversMaySendFurtherMessages) {
    struct Relay : IView {
        void OnMessage(const IMessage& message) override {
            g_heard.push_back("relay:" + message.Name());
            if (message.Name() == "First") AppFacade::Instance()->SendMessageCommand("Second");
        }
    } relay;
    controller.RegisterViewCommand(&relay, {"First", "Second"});
    AppFacade::Instance()->SendMessageCommand("First");
    EXPECT_EQ(g_heard, (std::vector<std::string>{"relay:First", "relay:Second"}));
}

// A missing body or type prints as null, and a body that is not text is converted, as 3 is here.
TEST(MessageTest, ToStringNamesAbsentPartsNull) {
    const struct {
        Message message;
        const char* expected;
    } cases[] = {
        {Message("A"), "Notification Name: A\nBody:null\nType:null"},
        {Message("A", std::string("Extract Well!!!")),
         "Notification Name: A\nBody:Extract Well!!!\nType:null"},
        {Message("A", 3, "t"), "Notification Name: A\nBody:3\nType:t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.message.ToString(), c.expected);
    }
}

}  // namespace
}  // namespace Corvix
