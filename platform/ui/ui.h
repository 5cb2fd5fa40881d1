#pragma once
// The UI layer: the screen, elements and canvases, graphics with their mesh pipeline, images, text, the
// textures, sprites, shaders and materials they draw with, pointer events, and the standard controls.

#include "platform/ui/button.h"        // IWYU pragma: export
#include "platform/ui/canvas.h"        // IWYU pragma: export
#include "platform/ui/element.h"       // IWYU pragma: export
#include "platform/ui/event_system.h"  // IWYU pragma: export
#include "platform/ui/graphic.h"       // IWYU pragma: export
#include "platform/ui/image.h"         // IWYU pragma: export
#include "platform/ui/image_effect.h"  // IWYU pragma: export
#include "platform/ui/layout_group.h"  // IWYU pragma: export
#include "platform/ui/mesh.h"          // IWYU pragma: export
#include "platform/ui/resources.h"     // IWYU pragma: export
#include "platform/ui/scaler.h"        // IWYU pragma: export
#include "platform/ui/screen.h"        // IWYU pragma: export
#include "platform/ui/scroll_view.h"   // IWYU pragma: export
#include "platform/ui/signal.h"        // IWYU pragma: export
#include "platform/ui/text.h"          // IWYU pragma: export
#include "platform/ui/text_field.h"    // IWYU pragma: export

namespace platform::ui {

// Registers every UI class (and the input classes beneath them) with the reflection registry (templates build
// them, scripts use them); start-up calls it before the first scene. Calling it again does nothing.
void RegisterClasses();

// Makes keeping the world place on reparenting (SceneObject::SetParent) keep an object's element where it
// is on screen: world position, rotation and scale. Calling it again changes nothing.
void InstallPlacementKeeper();

// Adds a UI element to `object` (when it has none) with the given anchors, pivot, size delta and
// anchored position; the template loader calls this for a node's rectangle values.
void ApplyRect(SceneObject& object, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
               Vector2 anchoredPosition);

}  // namespace platform::ui
