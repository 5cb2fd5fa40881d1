// The built-in "AppConst" template, read as configuration.

#include "fuzz/configuration_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvix_fuzz::LoadConfigurationInput(data, size, corvix_fuzz::ConfigurationFile::Template);
    return 0;
}
