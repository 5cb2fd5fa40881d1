#pragma once
// Rich text: texts with animated emoji laid over them (HyperText), emoji drawn from an atlas in the text
// mesh (EmojiText), inline boxes for given objects (MixText), and a label that shrinks to a width
// (SizeFitTTF).

#include "host/widgets/richtext/emoji_text.h"    // IWYU pragma: export
#include "host/widgets/richtext/hyper_text.h"    // IWYU pragma: export
#include "host/widgets/richtext/mix_text.h"      // IWYU pragma: export
#include "host/widgets/richtext/size_fit_ttf.h"  // IWYU pragma: export

namespace widgets::richtext {

// Registers the rich-text classes (and the UI and skeleton classes they build on) with the reflection
// registry, for scripts and templates: HyperText, EmojiText, MixText and SizeFitTTF in the global module.
// Calling it again does nothing.
void RegisterClasses();

}  // namespace widgets::richtext
