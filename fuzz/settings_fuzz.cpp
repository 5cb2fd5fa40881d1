// The deployment settings file.

#include "fuzz/configuration_input.h"

// Feeds each fuzz input to the shared configuration loader as the settings file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvix_fuzz::LoadConfigurationInput(data, size, corvix_fuzz::ConfigurationFile::Settings);
    return 0;
}
