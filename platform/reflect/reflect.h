#pragma once
// Reflection: dynamic values, conversions, the class registry and the component cloner.

#include "platform/reflect/cloner.h"    // IWYU pragma: export
#include "platform/reflect/convert.h"   // IWYU pragma: export
#include "platform/reflect/registry.h"  // IWYU pragma: export
#include "platform/reflect/value.h"     // IWYU pragma: export
