#pragma once
// CanvasHolder: marks canvas objects. Panels add it; effects that order renderers leave its object's order
// alone. It has no fields or behaviour of its own.

#include "platform/core/component.h"

namespace Corvix {

class CanvasHolder : public platform::Component {};

}  // namespace Corvix
