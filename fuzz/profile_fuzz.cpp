// Device profiles: any text either reads over the desktop defaults or gives an error that starts with
// the source's name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "fuzz/fuzz_input.h"
#include "platform/core/device_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ProfileResult result =
        platform::ParseDeviceProfile(corvix_fuzz::AsText(data, size), "fuzz.json");
    if (const auto* error = std::get_if<platform::ProfileError>(&result)) {
        if (!error->message.starts_with("fuzz.json: ")) std::abort();
    }
    return 0;
}
