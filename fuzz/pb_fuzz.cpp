// The Lua "pb" module's decoder: any bytes decode into a table (or fail with a Lua error) for every
// message type of the fuzz schema, and a decoded table encodes again and decodes to an equal table.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/lua/state.h"

namespace {

using platform::reflect::Value;

constexpr const char* kScript = R"(
pb = require 'pb'
local types = { 'fuzz.Scalars', 'fuzz.Lists', 'fuzz.Maps', 'fuzz.Tree' }

-- Equal as decoded values: NaN equals NaN, tables compare key by key.
local function same(a, b)
  if a ~= a and b ~= b then return true end
  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end

function Load(schema) assert(pb.load(schema)) end

function Decode(bytes)
  for _, t in ipairs(types) do
    local ok, decoded = pcall(pb.decode, t, bytes)
    if ok then
      local encoded = pb.encode(t, decoded)
      assert(same(decoded, pb.decode(t, encoded)), t .. ': decoding the encoded table differs')
    end
  end
end
)";

// The schema's state, set up by the first input.
platform::lua::State& Lua() {
    static platform::lua::State lua;
    static const bool ready = [] {
        std::ifstream in(CORVIX_FUZZ_SCHEMA, std::ios::binary);
        const Value schema(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        const auto loaded = lua.DoString(kScript).Ok()
                                ? lua.CallFunction("Load", std::span<const Value>(&schema, 1))
                                : std::nullopt;
        return loaded && loaded->Ok();
    }();
    if (!ready) std::abort();
    return lua;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::lua::State& lua = Lua();
    const Value bytes(std::string(reinterpret_cast<const char*>(data), size));
    const auto result = lua.CallFunction("Decode", std::span<const Value>(&bytes, 1));
    if (!result || !result->Ok()) {
        std::fprintf(stderr, "%s\n", result ? result->Failure().Text().c_str() : "no Decode");
        std::abort();
    }
    return 0;
}
