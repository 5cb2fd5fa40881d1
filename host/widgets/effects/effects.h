#pragma once
// Mesh and shader effects for UI screens: animated effects and paths, vertex colour effects and hit areas,
// shader-drawn text outlines, corner lines, the jigsaw mask, progress and slider visuals, stencil masks, the
// scratch card, and effect batching with its subtree-wide colour utilities. The shader-driven ones find their
// shaders by name and talk to them only through material properties.

#include "host/widgets/effects/alpha_btn_image.h"      // IWYU pragma: export
#include "host/widgets/effects/bezier.h"               // IWYU pragma: export
#include "host/widgets/effects/catmull_path.h"         // IWYU pragma: export
#include "host/widgets/effects/color_ray.h"            // IWYU pragma: export
#include "host/widgets/effects/corner_line.h"          // IWYU pragma: export
#include "host/widgets/effects/enable_batch.h"         // IWYU pragma: export
#include "host/widgets/effects/flexible_jigsaw.h"      // IWYU pragma: export
#include "host/widgets/effects/focus_mask.h"           // IWYU pragma: export
#include "host/widgets/effects/graphic_outline.h"      // IWYU pragma: export
#include "host/widgets/effects/mask_image.h"           // IWYU pragma: export
#include "host/widgets/effects/mask_stencil.h"         // IWYU pragma: export
#include "host/widgets/effects/material_keeper.h"      // IWYU pragma: export
#include "host/widgets/effects/particle_anim_calc.h"   // IWYU pragma: export
#include "host/widgets/effects/progress_visuals.h"     // IWYU pragma: export
#include "host/widgets/effects/scratch.h"              // IWYU pragma: export
#include "host/widgets/effects/snowfall_controller.h"  // IWYU pragma: export
#include "host/widgets/effects/text_outlines.h"        // IWYU pragma: export
#include "host/widgets/effects/ui_alpha_group.h"       // IWYU pragma: export
#include "host/widgets/effects/ui_effect_batch.h"      // IWYU pragma: export
#include "host/widgets/effects/ui_effect_mask.h"       // IWYU pragma: export
#include "host/widgets/effects/ui_polygon.h"           // IWYU pragma: export
#include "host/widgets/effects/ui_timer_additive.h"    // IWYU pragma: export
#include "host/widgets/effects/vertex_colors.h"        // IWYU pragma: export
#include "host/widgets/effects/water_wave_effect.h"    // IWYU pragma: export

namespace widgets::effects {

// Registers every effect class (and the particle and collider classes they use) with the reflection
// registry, so templates build them and scripts reach them, and adds the built-in shaders. Calling it
// again does nothing.
void RegisterClasses();

// Makes the effects' own shaders (shaders/, embedded at build time) findable by name and drawable without
// any bundle; a shader of the same name that a bundle registers is found before them. Besides the names
// the effects look up, templates can give the ray "UI/color_ray", a timed graphic "UI/ui_timer_shine", a
// mask image "UI/mask_image" and a spotlight "UI/focus_mask". Calling it again does nothing.
void AddBuiltInShaders();

}  // namespace widgets::effects
