#pragma once
// Shaders made findable by name for one test, as loading a bundle registers the shaders it holds.

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/resources.h"

namespace Corvix::test {

class LoadedShaders {
public:
    // Registers one new shader per name; they stop being found when this is destroyed.
    LoadedShaders(std::initializer_list<std::string_view> names);
    // The shader of that name registered here; nullptr when none.
    platform::ui::Shader* Get(std::string_view name) const;

private:
    std::vector<std::unique_ptr<platform::ui::Shader>> shaders_;
};

}  // namespace Corvix::test
