#include "host/assets/resource_manager.h"

namespace Corvix {

void ResourceManager::Describe(platform::reflect::ClassBuilder<ResourceManager>& c) {
    c.Name("Corvix.ResourceManager").Base<Manager>();
}

}  // namespace Corvix
