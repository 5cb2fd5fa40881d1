#pragma once
// The engine's value types: vectors, quaternions, colours, rectangles and 4x4 matrices, all in namespace
// platform and all plain structs of floats (or bytes) that copy freely.

#include "platform/math/color.h"       // IWYU pragma: export
#include "platform/math/matrix4x4.h"   // IWYU pragma: export
#include "platform/math/quaternion.h"  // IWYU pragma: export
#include "platform/math/rect.h"        // IWYU pragma: export
#include "platform/math/scalar.h"      // IWYU pragma: export
#include "platform/math/vector.h"      // IWYU pragma: export
