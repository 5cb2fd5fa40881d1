#pragma once
// Calls with held Lua references as arguments, which the public reference API does not offer: a
// function called with a held table first, and a (function, table) pair added to or removed from one
// of the support scripts' per-frame events. Main thread only; nothing here throws.

#include <span>
#include <string_view>

#include "platform/lua/reference.h"

namespace Corvix::luarefs {

// func(table, args...). A failure result when either reference is not valid or they belong to different
// states.
platform::lua::CallResult CallWithTable(const platform::lua::Function& func,
                                        const platform::lua::Table& table,
                                        std::span<const platform::lua::Value> args);

// event:Add(func, table) or event:Remove(func, table) on a FrameEvents event table: whether the pair was
// added, or removed (false when it was not there). False with an error line when a reference is not
// valid or the call fails.
bool AddToEvent(const platform::lua::Table& event, const platform::lua::Function& func,
                const platform::lua::Table& table);
bool RemoveFromEvent(const platform::lua::Table& event, const platform::lua::Function& func,
                     const platform::lua::Table& table);

}  // namespace Corvix::luarefs
