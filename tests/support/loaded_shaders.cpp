/*
 * Makes one shader per name, owns it in `shaders_` and registers that same raw pointer; a repeated
 * name is registered again, yet `Get` answers the earliest one.
 */
#include "tests/support/loaded_shaders.h"

#include <string>

namespace Corvix::test {

LoadedShaders::LoadedShaders(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        shaders_.push_back(std::make_unique<platform::ui::Shader>(std::string(name), ""));
        platform::ui::Shader::Register(shaders_.back().get());
    }
}

platform::ui::Shader* LoadedShaders::Get(std::string_view name) const {
    for (const auto& s : shaders_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

}  // namespace Corvix::test
