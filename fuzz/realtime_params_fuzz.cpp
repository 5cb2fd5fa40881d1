// Parameter objects of the realtime protocol: the wire form read into host values, and both conversions
// (to the wire and to the Lua-facing shape) read back to the same object.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/realtime/wire.h"

namespace {

using namespace platform::realtime;

// The serialized wire form; doubles compare by their bits, so NaN equals itself.
std::string WireBytes(const Params& params) {
    wire::Object object;
    ToWire(params, object);
    return object.SerializeAsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wire::Object object;
    if (!object.ParseFromArray(data, int(size))) return 0;
    const std::optional<Params> params = FromWire(object);
    if (!params) return 0;
    const std::string bytes = WireBytes(*params);

    wire::Object again;
    if (!again.ParseFromString(bytes)) std::abort();
    const std::optional<Params> reread = FromWire(again);
    if (!reread || WireBytes(*reread) != bytes) std::abort();

    const platform::reflect::Result<Params> fromValue = ParamsFromValue(ToValue(*params));
    if (!fromValue || WireBytes(fromValue.Get()) != bytes) std::abort();
    return 0;
}
