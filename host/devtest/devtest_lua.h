#pragma once
// The Lua side of the development tools: the table `devtest`, run once the routines exist.

#include <string_view>

namespace Corvix::devtest {

extern const std::string_view kDevTestLua;

}  // namespace Corvix::devtest
