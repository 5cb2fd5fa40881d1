#include <gtest/gtest.h>

#include "platform/bundle/bundle.h"
#include "platform/bundle/template.h"
#include "platform/core/application.h"
#include "tests/host/widgets/richtext/richtext_fixture.h"

namespace {

using platform::bundle::AssetType;
using richtexttest::RichTextTest;

using DemoEmojiTest = RichTextTest;

// The packed emoji bundle and the built-in index agree: every emoji of the atlas is an animation of the
// prototype, which also has the fallback, and a text shows them.
TEST_F(DemoEmojiTest, TheAtlasIndexAndThePrototypeAgree) {
    platform::DeviceProfile profile = platform::Application::Profile();
    profile.contentPath = CORVIX_DEMO_CONTENT;
    platform::Application::ApplyProfile(profile);
    ASSERT_TRUE(EmojiText::LoadBuiltInEmojiIndex());
    platform::Application::Reset();
    ASSERT_FALSE(EmojiText::EmojiIndex().empty());

    std::string error;
    auto bundle = platform::bundle::AssetBundle::OpenFromFile(
        std::filesystem::path(CORVIX_DEMO_CONTENT) / "emoji.qab", &error);
    ASSERT_TRUE(bundle) << error;
    auto atlas = bundle->Load<platform::ui::Texture>("emoji_atlas", AssetType::Texture);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->Width(), 256);
    auto proto = bundle->Load<platform::bundle::Template>("EmojiProto", AssetType::Template);
    ASSERT_TRUE(proto);
    platform::SceneObject* object = platform::bundle::Instantiate(*proto, canvas, &error);
    ASSERT_NE(object, nullptr) << error;
    auto* graphic = object->GetComponent<platform::skeleton::SkeletonGraphic>();
    ASSERT_TRUE(graphic && graphic->skeletonData);
    EXPECT_NE(graphic->skeletonData->FindAnimation("laugh"), nullptr);
    for (const auto& [name, cell] : EmojiText::EmojiIndex()) {
        SCOPED_TRACE(name);
        EXPECT_NE(graphic->skeletonData->FindAnimation(name), nullptr);
        EXPECT_GE(cell.x, 0);
        EXPECT_GE(cell.y, 0);
        EXPECT_LE(cell.x + cell.size, 1);
        EXPECT_LE(cell.y + cell.size, 1);
    }

    HyperText* text = MakeText<HyperText>();
    text->emojiProtype = graphic;
    text->SetText("Good <luck> to you <Love>");
    engine.Frames(3);  // the copies have started too: their starting animation does not replace the emoji's
    ASSERT_EQ(text->Emoji().size(), 2u);
    EXPECT_EQ(text->Emoji()[1]->State().CurrentAnimationName(0), "Love");
    bundle->Unload(true);
}

}  // namespace
