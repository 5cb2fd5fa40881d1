#pragma once
// The asset bundle manager: bundles with their manifest, dependencies and reference counts.

#include "host/startup/base.h"

namespace Corvix {

class ResourceManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<ResourceManager>& c);
};

}  // namespace Corvix
