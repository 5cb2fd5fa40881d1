/*
 * Checks the facade's table of named managers: adding, looking up by class, and removing them.
 * Managers are components on the scene object named ManagerName::Game, which the fixture creates
 * before any is added. Base reads the same table through a cache, which must not outlive the
 * manager it points to.
 */
#include "host/startup/facade.h"

#include <gtest/gtest.h>

#include "host/startup/base.h"
#include "host/startup/noti_const.h"
#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

struct Counted : Manager {
    // Shared by all instances and kept between tests, so SetUp sets it back to zero.
    static inline int created = 0;
    void OnCreate() override { ++created; }
};
struct Other : Manager {};

class FacadeTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        Counted::created = 0;
        managers = platform::SceneObject::Create(std::string(ManagerName::Game));
    }
    void TearDown() override { AppFacade::ReleaseInstance(); }
    AppFacade& facade = *AppFacade::Instance();
    platform::SceneObject* managers = nullptr;
};

TEST_F(FacadeTest, AddManagerFirstRegistrationWins) {
    // A null result means the name was free and a manager was added, not that adding failed; the
    // new manager has to be fetched with GetManager.
    EXPECT_EQ(facade.AddManager<Counted>("A"), nullptr);  // a new one is added, nothing answered
    auto* first = facade.GetManager<Counted>("A");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Owner(), managers);
    EXPECT_EQ(Counted::created, 1);  // its creation hook ran at once

    EXPECT_EQ(facade.AddManager<Counted>("A"), first);  // taken: the existing one, no second component
    EXPECT_EQ(managers->GetComponents<Counted>().size(), 1u);

    auto* plain = managers->AddComponent<Other>();
    // Registering an existing component under a taken name changes nothing, so "A" still gives the
    // first manager.
    facade.AddManager("A", plain);
    EXPECT_EQ(facade.GetManagerObject("A"), first);
}

TEST_F(FacadeTest, GetManagerOfUnknownNameOrWrongClassGivesNothing) {
    EXPECT_EQ(facade.GetManager<Counted>("Missing"), nullptr);
    facade.AddManager<Other>("B");
    // The name exists but holds another class, so the answer is null and one error names "B".
    EXPECT_EQ(facade.GetManager<Counted>("B"), nullptr);
    EXPECT_EQ(log.Count(platform::LogType::Error, "\"B\""), 1);
}

TEST_F(FacadeTest, RemoveManagerDestroysTheComponent) {
    facade.AddManager<Counted>("A");
    auto* manager = facade.GetManager<Counted>("A");
    // The handle can still be asked after the component is destroyed, when the raw pointer must no
    // longer be used.
    platform::Handle<Counted> handle(manager);
    facade.RemoveManager("A");
    EXPECT_TRUE(handle.IsEmptyOrDestroyed());
    EXPECT_EQ(facade.GetManager<Counted>("A"), nullptr);
    EXPECT_EQ(facade.AddManager<Counted>("A"), nullptr);  // the name is free again
    EXPECT_NE(facade.GetManager<Counted>("A"), nullptr);
}

TEST_F(FacadeTest, BaseCachesManagersAndLooksAgainAfterDestruction) {
    struct Probe : Base {};
    auto* probe = managers->AddComponent<Probe>();
    facade.AddManager<Counted>(ManagerName::Lua);
    auto* lua = probe->LuaManager<Counted>();
    ASSERT_NE(lua, nullptr);
    facade.RemoveManager(ManagerName::Lua);
    // The cached manager is destroyed, so Base must look the name up again and find nothing
    // instead of answering the old pointer. The new manager added next is found the same way.
    EXPECT_EQ(probe->LuaManager<Counted>(), nullptr);
    facade.AddManager<Counted>(ManagerName::Lua);
    EXPECT_NE(probe->LuaManager<Counted>(), nullptr);
}

}  // namespace
}  // namespace Corvix
